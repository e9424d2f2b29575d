/*
 * Paints labels, text editors and combo boxes, and places the text inside a combo box. Ordinary
 * labels and combo boxes share the fading frame, while numeric labels have a rounded outline of
 * their own. Some painters also correct a property of the component they draw; they test it first,
 * because writing it asks for another paint. drawComboBox and positionComboBoxText work out the
 * arrow's square separately, so a change to its size must be made in both.
 */
#include "ui/lookandfeel/PasswordMask.h"
#include "ui/lookandfeel/TextEditorOutline.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/TextFit.h"

namespace
{
// Text is inset by 3 pixels on each side, so a label of this size has 4 left. A smaller one shows
// its background only, without text or frame.
constexpr int smallestTextSide = 10;
constexpr float fieldCorner = 5.0f;

// A one-pixel frame that fades in towards the bottom edge.
void drawFadingFrame(juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour, float bottomAlpha)
{
    // withAlpha replaces the colour's own alpha, so the bottom edge reaches bottomAlpha even for a
    // nearly transparent colour, and halfway down the sides have half of it.
    g.setGradientFill(juce::ColourGradient::vertical(colour.withAlpha(0.0f), static_cast<float>(area.getY()),
                                                     colour.withAlpha(bottomAlpha),
                                                     static_cast<float>(area.getBottom())));
    g.drawRect(area, 1);
}
} // namespace

//==== Labels ============================================================================================
void StyleSheet::drawLabel(juce::Graphics& g, juce::Label& label)
{
    const int w = label.getWidth(), h = label.getHeight();
    if (w <= 0 || h <= 0)
        return;
    // Filled before the checks, so that tiny labels and those being edited still get their
    // background.
    g.fillAll(label.findColour(juce::Label::backgroundColourId));
    if (w < smallestTextSide || h < smallestTextSide || label.isBeingEdited())
        return;

    g.setColour(label.findColour(juce::Label::textColourId).withMultipliedAlpha(label.isEnabled() ? 1.0f : 0.25f));
    // The wrapping test and both ways of drawing use this string, not the label's own text. Any
    // new way of drawing must do the same, or a masked text would show.
    const auto text = PasswordMask::displayText(label.getName(), label.getText());
    // A label counts as one-line while this area is lower than two font heights: with a 15-pixel
    // font, that is a label less than 36 pixels high.
    const juce::Rectangle<int> area { 3, 3, w - 6, h - 6 };
    const auto font = label.getFont();
    // A one-line label shrinks its text to fit rather than cutting it; taller ones wrap.
    if ((float) area.getHeight() < 2.0f * font.getHeight() && ! text.containsAnyOf("\r\n"))
    {
        TextFit::draw(g, text, font, area, label.getJustificationType());
    }
    else
    {
        g.setFont(font);
        // The line limit is the area's height in pixels, more than the lines that fit at usual
        // font sizes, so the height limits the text and not the count.
        g.drawFittedText(text, area, label.getJustificationType(), h - 6, label.getMinimumHorizontalScale());
    }

    // A fully transparent outline means no frame. It has to be tested here, since drawFadingFrame
    // would replace its alpha and make it visible.
    const auto outline = label.findColour(juce::Label::outlineColourId);
    if (outline.getAlpha() != 0)
        drawFadingFrame(g, label.getLocalBounds(), outline, 0.5f);
}

// Draws a label with a rounded box and at most the first four characters of its text. The text is
// cut, not rounded: "12.345" shows as "12.3" and "0.999" as "0.99".
void StyleSheet::drawLabelRoundingNumeric(juce::Graphics& g, juce::Label& label)
{
    const auto textColour = findColour(juce::TextEditor::textColourId);
    // Setting a colour notifies the label, so it is done only on a difference; otherwise each
    // paint could cause the next.
    if (label.findColour(juce::Label::textColourId) != textColour)
        label.setColour(juce::Label::textColourId, textColour);

    const auto bounds = label.getLocalBounds().toFloat();
    if (bounds.isEmpty())
        return;
    g.setColour(label.findColour(juce::Label::backgroundColourId));
    g.fillRoundedRectangle(bounds, fieldCorner);

    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    const auto outline = label.findColour(juce::Label::outlineColourId);
    // During editing the text is left out, so that it does not show behind the editor, and only an
    // enabled label keeps its outline.
    if (label.isBeingEdited())
    {
        if (label.isEnabled())
        {
            g.setColour(outline);
            g.drawRoundedRectangle(bounds, fieldCorner, 2.0f);
        }
        return;
    }

    const auto font = label.getFont();
    const auto area = label.getBorderSize().subtractedFrom(label.getLocalBounds());
    // As many whole lines as fit, but at least one: an area 50 high with a 15-pixel font takes 3,
    // and one 10 high still takes 1.
    const int lines = juce::jmax(1, static_cast<int>(static_cast<float>(area.getHeight()) / font.getHeight()));
    g.setColour(textColour.withMultipliedAlpha(alpha));
    g.setFont(font);
    g.drawFittedText(label.getText().substring(0, 4), area, label.getJustificationType(), lines,
                     label.getMinimumHorizontalScale());

    // Multiplying keeps the outline's own transparency, so a transparent outline stays invisible
    // here.
    g.setColour(outline.withMultipliedAlpha(alpha));
    g.drawRoundedRectangle(bounds, fieldCorner, 2.0f);
}

//==== Text editors ======================================================================================
void StyleSheet::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (width <= 0 || height <= 0)
        return;
    g.fillAll(editor.isEnabled() ? editor.findColour(juce::TextEditor::backgroundColourId)
                                 : editor.findColour(panelColorId));
}

void StyleSheet::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (width <= 0 || height <= 0)
        return;
    // Passing true counts focus on a child of the editor as the editor's own.
    g.setColour(TextEditorOutline::colourFor(editor, editor.hasKeyboardFocus(true)));
    g.drawRect(0, 0, width, height, 1);
}

//==== Combo boxes =======================================================================================
void StyleSheet::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // Set only on a change: setting it repaints the box.
    if (box.getJustificationType().getFlags() != juce::Justification::centred)
        box.setJustificationType(juce::Justification::centred);
    if (width <= 0 || height <= 0)
        return;

    g.fillAll(box.findColour(deepBackgroundColorId).withAlpha(0.25f));
    drawFadingFrame(g, { 0, 0, width, height }, box.findColour(raisedColorId), 0.9f);

    // The arrow sits in a square at the right edge, as wide as the shorter side. In a box of 120
    // by 24 the square starts at x = 96, and the arrow's tip points down at (108, 15.6).
    const auto s = static_cast<float>(juce::jmin(width, height));
    const auto o = static_cast<float>(width) - s;
    juce::Path arrow;
    arrow.addTriangle(o + 0.5f * s, 0.65f * s, o + 0.7f * s, 0.45f * s, o + 0.3f * s, 0.45f * s);
    g.setColour(box.findColour(textColorId).withAlpha(box.isEnabled() ? 0.15f : 0.15f * 0.3f));
    g.fillPath(arrow);
}

void StyleSheet::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The text takes all but the arrow's square at the right, the only room drawComboBox keeps for it.
    const auto arrow = juce::jmin(box.getWidth(), box.getHeight());
    // In a box of 120 by 24 the text is 95 wide and ends at x = 96, where the arrow's square
    // begins. A box narrower than it is high would give -1, hence the lower limit of 0.
    label.setBounds(1, 1, juce::jmax(0, box.getWidth() - arrow - 1), box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}
