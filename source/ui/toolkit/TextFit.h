#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// Fitting a line of text into a fixed width without cutting it: the font first shrinks, down to a legible
// least height; then the caller's abbreviation stands in; then, as the last resort, the line is narrowed
// (horizontal scale), so no word is ever cut in the middle or dropped. Message thread (fonts).
namespace TextFit
{
inline constexpr float minimumHeight = 9.0f;

struct Fitted
{
    juce::Font font;
    juce::String text;
    // True when even the least height did not fit and the line was narrowed: too long for its place.
    bool narrowed = false;
};

// Whether the text fits the width at that font (a pixel of slack for rounding).
bool fits(const juce::String& text, const juce::Font& font, float width);
// Whether the words, wrapped at spaces, take two lines of that width (not one, not three) and none is cut.
bool fitsOnTwoLines(const juce::String& text, const juce::Font& font, float width);

Fitted fit(const juce::String& text, const juce::Font& font, float width, const juce::String& abbreviation = {},
           float leastHeight = minimumHeight);

// Draws the fitted line in the area, as Graphics::drawText would draw it unfitted.
void draw(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
          juce::Justification justification, const juce::String& abbreviation = {});
inline void draw(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                 juce::Justification justification, const juce::String& abbreviation = {})
{
    draw(g, text, font, area.toFloat(), justification, abbreviation);
}

// A label's font made to fit its text in its width (inside its border): shrunk, or narrowed at the least
// height. The label keeps its text.
void fitLabel(juce::Label& label, const juce::Font& preferred);
} // namespace TextFit
