/*
 * Runs a label whose text is the placeholder whenever nothing has been typed. A press swaps the
 * placeholder for a space, the editor opens on that, and a text that becomes empty turns back into
 * the placeholder. Code that reads the text therefore has to ask looksEmpty() instead of testing
 * for an empty string. Painting draws the text, the magnifier and the clear mark only while no
 * editor is open.
 */
#include "ui/browser/SearchBox.h"

#include "ui/toolkit/StyleSheet.h"

SearchBox::SearchBox(const juce::String& name, const juce::String& text) : juce::Label(name), placeholder(text)
{
    setJustificationType(juce::Justification::centred);
    // One click opens the editor, and losing the focus keeps what was typed.
    setEditable(true, false, false);
    setBorderSize({ 4, 4, 4, 4 });
    setColour(juce::Label::textColourId, findColour(StyleSheet::textColorId));
    setText(placeholder, juce::dontSendNotification);
    // The desktop holds a plain pointer to this box, so the destructor has to take it off the list
    // again.
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

SearchBox::~SearchBox() { juce::Desktop::getInstance().removeFocusChangeListener(this); }

bool SearchBox::looksEmpty(const juce::String& text)
{
    // The word is fixed here and not taken from the placeholder member. A placeholder without
    // "Search" in it would be painted as typed text, with a clear mark. The trimmed test catches
    // the single space that mouseDown() leaves behind if the user types nothing.
    return text.isEmpty() || text.containsIgnoreCase("Search") || text.trim().isEmpty();
}

void SearchBox::mouseDown(const juce::MouseEvent& e)
{
    // The editor opens on the mouse-up; a space keeps the placeholder out of it.
    if (getText() == placeholder)
        setText(" ", juce::dontSendNotification);
    // The clear zone is a square at the right end: in a box of 200 x 30, presses beyond x 170
    // clear it, and the "X" is drawn from 174 to 196. Listeners don't see an empty text
    // afterwards, because textWasChanged() has put the placeholder back by the time they are
    // called.
    if (e.x > getWidth() - getHeight())
        setText({}, juce::sendNotification);
    juce::Label::mouseDown(e);
}

void SearchBox::textWasChanged()
{
    // setText() leads back into this method, but the text is then no longer empty, so it stops
    // after one round.
    if (getText().isEmpty())
        setText(placeholder, juce::sendNotification);
}

void SearchBox::editorShown(juce::TextEditor* shown)
{
    if (shown == nullptr)
        return;
    // Needed after a press on the clear mark, which brings the placeholder back before the editor
    // opens.
    if (shown->getText().containsIgnoreCase("Search"))
        shown->clear();
    // The editor's own background and outlines are made invisible so that the rounded shape drawn
    // by paint() shows through.
    shown->setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    shown->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    shown->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    shown->setColour(juce::TextEditor::textColourId, findColour(StyleSheet::textColorId));
    const int h = getHeight();
    const int top = juce::jmax(0, (h - (int) shown->getFont().getHeight()) / 2);
    // The left indent equals the one in paint(), so the text doesn't jump when the editor opens: a
    // height of 30 gives 12 in both. With a font 15 high, the top indent is 7.
    shown->setIndents((int) (h * 0.5 * 0.8), top);
}

void SearchBox::paint(juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto text = findColour(StyleSheet::textColorId);
    setColour(juce::Label::textColourId, text);

    if (! isBeingEdited())
    {
        const auto labelFont = getLookAndFeel().getLabelFont(*this);
        g.setColour(text.withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
        g.setFont(labelFont);
        const auto area = getBorderSize().subtractedFrom(getLocalBounds());
        g.drawFittedText(getText(), area, getJustificationType(),
                         juce::jmax(1, (int) ((float) area.getHeight() / labelFont.getHeight())),
                         getMinimumHorizontalScale());
    }

    g.setColour(findColour(StyleSheet::deepBackgroundColorId));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), h / 2.0f);
    g.setColour(findColour(StyleSheet::backgroundColorId).withBrightness(0.8f));

    if (getCurrentTextEditor() == nullptr)
    {
        const float indent = h / 2.0f * 0.8f;
        const auto current = getText();
        if (looksEmpty(current))
        {
            // A height of 30 gives an icon of 15. Boxes 15 pixels high or lower get no icon, only
            // the word, and so do boxes under a default look-and-feel that isn't a StyleSheet.
            const float s = h - 15.0f;
            if (auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()); sheet && s > 0)
            {
                auto icon = sheet->searchIcon.getPath();
                const juce::Rectangle<float> square(w - s - indent, (h - s) / 2.0f, s, s);
                icon.applyTransform(icon.getTransformToScaleToFit(square, true));
                g.strokePath(icon,
                             juce::PathStrokeType(1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
            }
            g.drawText("Search", juce::Rectangle<float>(indent, 2.0f, w - indent - s, h - 4.0f),
                       juce::Justification::centredLeft, false);
        }
        else
        {
            const float s = juce::jmax(h, 28.0f) - 8.0f;
            g.drawText(current, juce::Rectangle<float>(indent, 2.0f, w - indent - s, h - 4.0f),
                       juce::Justification::centredLeft, false);
            g.setColour(juce::Colours::darkred.interpolatedWith(juce::Colours::darkgrey, 0.66f));
            g.setFont(StyleSheet::getFont({ 12.0f }, StyleSheet::standardKerning));
            g.drawText("X", juce::Rectangle<float>(w - s - 4.0f, h / 2.0f - s / 2.0f, s, s),
                       juce::Justification::centred, false);
        }
    }

    if (w >= 8.0f && h >= 8.0f)
        paintOutline(g, w, h);
}

void SearchBox::paintOutline(juce::Graphics& g, float w, float h)
{
    auto top = findColour(StyleSheet::raisedColorId).withMultipliedBrightness(0.5f);
    // The hue shifts with the width: 300 pixels turn it by 0.02 of the colour circle.
    auto bottom = findColour(StyleSheet::panelColorId).withRotatedHue(w / 15000.0f);
    if (isMouseOverOrDragging(true))
    {
        top = top.withMultipliedBrightness(1.2f);
        bottom = bottom.withMultipliedBrightness(1.25f);
    }
    // Adds to the hover effect: with both, the top colour has 0.5 x 1.2 x 1.4 = 0.84 of the raised
    // colour's brightness.
    if (hasKeyboardFocus(true))
    {
        bottom = bottom.withMultipliedBrightness(1.5f);
        top = top.withMultipliedBrightness(1.4f);
    }
    g.setGradientFill(juce::ColourGradient::vertical(top, 0.0f, bottom, h));
    // The half-pixel inset keeps the one-pixel line wholly inside the box.
    g.drawRoundedRectangle(0.5f, 0.5f, w - 1.0f, h - 1.0f, h / 2.0f, 1.0f);
}
