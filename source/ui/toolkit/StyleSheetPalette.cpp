/*
 * Turns one base colour into a full set of interface colours and assigns them to JUCE's widget
 * colour ids. buildPalette works in a fixed order: surface brightness first, then text, then
 * saturation and hue, then the accent and its blends with the text, since later steps read what
 * earlier ones stored. widgetColours takes a finished palette and only reads it, returning pairs
 * of id and colour for its caller to use. No state is kept between calls, so equal inputs give
 * equal colours.
 */
#include "ui/toolkit/StyleSheet.h"

// Quiets the float-to-double warning for the JUCE header alone; the END macro restores it for the
// code below.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_audio_utils/juce_audio_utils.h> // the keyboard's colour ids
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

std::array<juce::Colour, StyleSheet::ColorPalette::numColours> StyleSheet::ColorPalette::asArray() const
{
    // The order here is the order a caller sees by index, so moving an entry changes what each
    // index means. A list shorter than numColours would still compile and leave transparent black
    // at the end; a longer one would not compile.
    return { seed, base,       background,   deepBackground, panel,        raised,   outline,   accent,
             text, secondText, textAccent25, textAccent50,   textAccent75, textCopy, raisedCopy };
}

StyleSheet::ColorPalette StyleSheet::buildPalette(juce::Colour baseColour)
{
    // Any transparency in the base is dropped, so the surfaces derived from it are opaque.
    const auto c = baseColour.withAlpha(1.0f);
    const double b = c.getBrightness();
    const float s = c.getSaturation();

    ColorPalette p;
    p.seed = c;
    p.base = c;

    // Surfaces step away from the background: darker on a light base, brighter on a dark one.
    if (b >= 0.5)
    {
        // Brightness 0.5 to 1 is squeezed into 0.5 to 0.665, which leaves room below for the
        // darker steps. A white base gives a background of 0.665, a deepBackground of about 0.2, a
        // panel of 0.60 (divided by 1.1), raised at 0.48 (by 1.25) and an outline of 0.35 (by
        // 1.4).
        p.background = c.withBrightness(static_cast<float>(0.5 + 0.33 * (b - 0.5)));
        p.deepBackground = p.background.withMultipliedBrightness(0.3f);
        p.panel = p.background.darker(0.1f);
        p.raised = p.panel.darker(0.25f);
        p.outline = p.raised.darker(0.4f);
    }
    else
    {
        // Brightness below 0.5 lands between 0.1 and 0.25. The 0.1 floor keeps a black base from
        // giving a black background, so deepBackground can still be darker, at 0.08.
        p.background = c.withBrightness(static_cast<float>(0.1 + 0.3 * b));
        p.deepBackground = p.background.darker(0.25f);
        // Brightening moves each channel part of the way to white, so a black base gives about
        // 0.18 here, 0.35 for raised and 0.40 for the outline. It also washes out the saturation,
        // which is set afresh further down.
        p.panel = p.background.brighter(0.1f);
        p.raised = p.panel.brighter(0.25f);
        p.outline = p.raised.brighter(0.1f);
    }

    // Read from raised before its hue is turned, so the text keeps the base's own tint. Lightness
    // 0.95 makes it nearly white on light and dark bases alike.
    p.text = p.raised.withLightness(0.95f).withAlpha(0.9f);
    p.secondText = p.text;

    // The deeper a surface lies, the less of the base's saturation it keeps and the further its hue turns.
    p.outline = p.outline.withSaturation(s);
    // Setting saturation and hue leaves the brightness alone, so the steps chosen above survive. A
    // turn of 0.02 is 7.2 degrees of the colour circle. With a grey base s is 0, and the surfaces
    // stay grey whatever the turn.
    p.raised = p.raised.withSaturation(0.8f * s).withRotatedHue(0.02f);
    p.panel = p.panel.withSaturation(0.8f * s).withRotatedHue(0.02f);
    p.background = p.background.withSaturation(0.6f * s).withRotatedHue(0.04f);
    p.deepBackground = p.deepBackground.withSaturation(0.6f * s).withRotatedHue(0.04f);

    // In one step from the hue: rotating the hue of a grey, then saturating it, would lose the rotation and
    // give a grey base a red accent instead of the complementary one.
    const auto complementaryHue = std::fmod(c.getHue() + 0.5f, 1.0f);
    // A base hue of 0.6 gives 1.1, wrapped to 0.1. A grey base has hue 0 and saturation 0, so its
    // accent starts from hue 0.5 at the least saturation of 0.5. The fixed brightness of 0.8 keeps
    // the accent visible even when the base is black.
    p.accent = juce::Colour::fromHSV(complementaryHue, juce::jlimit(0.5f, 1.0f, s), 0.8f, 1.0f)
                   .interpolatedWith(juce::Colours::goldenrod, 0.15f);
    // The blends also run from the text's alpha of 0.9 to the accent's 1.0, so the half-way colour
    // has an alpha of about 0.95.
    p.textAccent25 = p.text.interpolatedWith(p.accent, 0.25f);
    p.textAccent50 = p.text.interpolatedWith(p.accent, 0.5f);
    p.textAccent75 = p.text.interpolatedWith(p.accent, 0.75f);

    // The copies come last because raised is changed after its first assignment; copied earlier,
    // raisedCopy would hold the colour before its saturation and hue were set.
    p.textCopy = p.text;
    p.raisedCopy = p.raised;
    return p;
}

std::vector<StyleSheet::WidgetColour> StyleSheet::widgetColours(const ColorPalette& p, juce::Colour linkColour)
{
    // Used where a widget should paint nothing of its own and let its parent show through, as with
    // labels and scroll bar tracks.
    const auto none = juce::Colours::transparentBlack;
    const auto raised = p.raised, text = p.text, background = p.background, deep = p.deepBackground;
    const auto panel = p.panel, outline = p.outline, accent = p.accent;

    // Here withAlpha replaces the alpha instead of scaling it, so the text's 0.9 does not carry
    // over into the highlights. withBrightness likewise sets a fixed level: white keys at 0.75 and
    // black keys at 0.1 stay apart whatever the base. The accent overlays on the keys are
    // translucent, so a pressed key (0.7) looks stronger than a hovered one (0.4).
    return {
        { juce::ResizableWindow::backgroundColourId, raised },
        { juce::DocumentWindow::textColourId, text },
        { juce::FileSearchPathListComponent::backgroundColourId, raised },

        { juce::AlertWindow::backgroundColourId, background },
        { juce::AlertWindow::textColourId, text },
        { juce::AlertWindow::outlineColourId, raised },

        { juce::ProgressBar::backgroundColourId, background },
        { juce::CaretComponent::caretColourId, text },

        { juce::TextEditor::backgroundColourId, background },
        { juce::TextEditor::textColourId, text },
        { juce::TextEditor::highlightColourId, text.withAlpha(0.4f) },
        { juce::TextEditor::highlightedTextColourId, text },
        { juce::TextEditor::outlineColourId, raised },
        { juce::TextEditor::focusedOutlineColourId, outline },

        { juce::ListBox::backgroundColourId, deep },
        { juce::ListBox::outlineColourId, outline },
        { juce::ListBox::textColourId, text },

        { juce::FileChooserDialogBox::titleTextColourId, text },

        { juce::TreeView::backgroundColourId, panel },
        { juce::TreeView::selectedItemBackgroundColourId, raised },
        { juce::TreeView::oddItemsColourId, panel.withRotatedHue(0.02f) },
        { juce::TreeView::evenItemsColourId, panel.withRotatedHue(-0.02f) },

        { juce::DirectoryContentsDisplayComponent::highlightColourId, panel },
        { juce::DirectoryContentsDisplayComponent::textColourId, text.withBrightness(0.8f) },

        { juce::ScrollBar::backgroundColourId, none },
        { juce::ScrollBar::thumbColourId, raised },
        { juce::ScrollBar::trackColourId, none },

        { juce::ComboBox::backgroundColourId, deep.withAlpha(0.75f) },
        { juce::ComboBox::textColourId, text.withBrightness(0.8f) },
        { juce::ComboBox::outlineColourId, outline },
        { juce::ComboBox::buttonColourId, outline },
        { juce::ComboBox::arrowColourId, raised },

        { juce::TabbedButtonBar::tabOutlineColourId, panel },
        { juce::TabbedButtonBar::tabTextColourId, text },
        { juce::TabbedButtonBar::frontOutlineColourId, panel.withMultipliedBrightness(1.3f) },
        { juce::TabbedButtonBar::frontTextColourId, accent },
        { juce::TabbedComponent::backgroundColourId, none },
        { juce::TabbedComponent::outlineColourId, none },

        { juce::Label::backgroundColourId, none },
        { juce::Label::textColourId, text },
        { juce::Label::outlineColourId, none },

        { juce::PopupMenu::backgroundColourId, deep.withAlpha(0.99f) },
        { juce::PopupMenu::textColourId, text },
        { juce::PopupMenu::headerTextColourId, text.brighter(0.4f) },
        { juce::PopupMenu::highlightedBackgroundColourId, outline.withAlpha(0.5f) },
        { juce::PopupMenu::highlightedTextColourId, text.brighter(0.4f) },

        { juce::Slider::backgroundColourId, deep },
        { juce::Slider::thumbColourId, background.withBrightness(0.8f) },
        { juce::Slider::trackColourId, background.withBrightness(0.66f) },
        { juce::Slider::rotarySliderFillColourId, panel.brighter(0.4f) },
        { juce::Slider::rotarySliderOutlineColourId, panel.brighter(0.4f) },
        { juce::Slider::textBoxTextColourId, text },
        { juce::Slider::textBoxBackgroundColourId, background },
        { juce::Slider::textBoxHighlightColourId, text.darker(0.4f).withAlpha(0.85f) },
        { juce::Slider::textBoxOutlineColourId, raised.darker(0.4f).withAlpha(0.85f) },

        { juce::TextButton::buttonColourId, raised.withAlpha(0.5f) },
        { juce::TextButton::buttonOnColourId, raised },
        { juce::TextButton::textColourOffId, text },
        { juce::TextButton::textColourOnId, text.withMultipliedBrightness(1.3f) },

        { juce::MidiKeyboardComponent::whiteNoteColourId, raised.withBrightness(0.75f) },
        { juce::MidiKeyboardComponent::blackNoteColourId, raised.withBrightness(0.1f) },
        { juce::MidiKeyboardComponent::keySeparatorLineColourId, deep.withAlpha(0.5f) },
        { juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, accent.withAlpha(0.4f) },
        { juce::MidiKeyboardComponent::keyDownOverlayColourId, accent.withAlpha(0.7f) },
        { juce::MidiKeyboardComponent::upDownButtonBackgroundColourId, deep.withAlpha(0.5f) },
        { juce::KeyboardComponentBase::upDownButtonBackgroundColourId, panel },
        { juce::KeyboardComponentBase::upDownButtonArrowColourId, text },

        { juce::TooltipWindow::backgroundColourId, background },
        { juce::TooltipWindow::textColourId, text },
        { juce::TooltipWindow::outlineColourId, raised },

        { juce::HyperlinkButton::textColourId, linkColour },
    };
}
