/*
 * Finds a font, and if need be a shorter text, that fits a given width. fit does the work by
 * measuring at falling heights; draw and fitLabel apply its result to a graphics context or a
 * label.
 */
#include "ui/toolkit/TextFit.h"

namespace
{
constexpr float step = 0.5f;

// The largest height from the font's own down to the least at which the text fits, or 0.
float fittingHeight(const juce::String& text, const juce::Font& font, float width, float leastHeight)
{
    // From 10 down to 9 it tries 10, 9.5 and 9; the 0.001 keeps float rounding from skipping the
    // last.
    for (float h = font.getHeight(); h >= leastHeight - 0.001f; h -= step)
        if (TextFit::fits(text, font.withHeight(h), width))
            return h;
    return 0.0f;
}
} // namespace

namespace TextFit
{
bool fits(const juce::String& text, const juce::Font& font, float width)
{
    return font.getStringWidthFloat(text) <= width + 1.0f;
}

bool fitsOnTwoLines(const juce::String& text, const juce::Font& font, float width)
{
    if (fits(text, font, width))
        return false;
    juce::StringArray words;
    words.addTokens(text, " ", "");
    words.removeEmptyStrings();
    int lines = 1;
    juce::String line;
    for (const auto& word : words)
    {
        if (! fits(word, font, width))
            return false;
        const auto longer = line.isEmpty() ? word : line + " " + word;
        if (fits(longer, font, width))
        {
            line = longer;
            continue;
        }
        // If "Low Pass" fits but "Low Pass Filter" does not, Filter opens line two and the result
        // is true; a further overflow would make three lines and false.
        ++lines;
        line = word;
    }
    return lines == 2;
}

Fitted fit(const juce::String& text, const juce::Font& font, float width, const juce::String& abbreviation,
           float leastHeight)
{
    if (text.isEmpty() || fits(text, font, width))
        return { font, text };
    // A font already smaller than the least height is tried once at its own height, never
    // enlarged.
    const float least = juce::jmin(leastHeight, font.getHeight());
    if (const auto h = fittingHeight(text, font, width, least); h > 0.0f)
        return { font.withHeight(h), text };
    if (abbreviation.isNotEmpty())
        if (const auto h = fittingHeight(abbreviation, font, width, least); h > 0.0f)
            return { font.withHeight(h), abbreviation };

    // Nothing fits at the least height: the shortest form is narrowed to the width, whole.
    const auto& shortest = abbreviation.isNotEmpty() ? abbreviation : text;
    const auto small = font.withHeight(least);
    const auto needed = small.getStringWidthFloat(shortest);
    // A line needing 120 in a width of 90 is scaled by 0.75. A zero or negative width ends at
    // 0.05.
    const auto scale = needed > 0.0f ? juce::jlimit(0.05f, 1.0f, juce::jmax(0.0f, width) / needed) : 1.0f;
    return { small.withHorizontalScale(small.getHorizontalScale() * scale), shortest, true };
}

void draw(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
          juce::Justification justification, const juce::String& abbreviation)
{
    const auto fitted = fit(text, font, area.getWidth(), abbreviation);
    g.setFont(fitted.font);
    g.drawText(fitted.text, area, justification, false);
}

void fitLabel(juce::Label& label, const juce::Font& preferred)
{
    const auto room = (float) label.getBorderSize().subtractedFrom(label.getLocalBounds()).getWidth();
    // Starting from the preferred font, not the label's current one, lets the text grow back when
    // there is more room.
    label.setFont(fit(label.getText(), preferred, room).font);
}
} // namespace TextFit
