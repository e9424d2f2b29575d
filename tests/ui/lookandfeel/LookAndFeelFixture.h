#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "ui/toolkit/StyleSheet.h"

// Widgets painted off the screen with a style sheet of their own, on the two bases the product starts
// from: the default base and a saturated one at the brightness of a main processor's editor.
namespace LookAndFeelFixture
{
struct Base
{
    const char* name;
    juce::Colour colour;
};

inline std::vector<Base> bases()
{
    return { { "default", StyleSheet::defaultBaseColour() },
             { "seagreen", juce::Colours::seagreen.withBrightness(0.12f) } };
}

// Clears the widget's look-and-feel before the sheet goes.
struct StyledComponent
{
    StyledComponent(juce::Component& c, StyleSheet& sheet) : component(c) { component.setLookAndFeel(&sheet); }
    ~StyledComponent() { component.setLookAndFeel(nullptr); }
    StyledComponent(const StyledComponent&) = delete;
    StyledComponent& operator=(const StyledComponent&) = delete;
    juce::Component& component;
};

// The component and its children, as the screen would show them, on a transparent image.
inline juce::Image paint(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

inline bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

inline bool isBlank(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}

// The most opaque pixel of a region: the middle of a glyph or line rather than its antialiased edge.
inline juce::Colour strongestPixel(const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best = juce::Colours::transparentBlack;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt(x, y); c.getAlpha() > best.getAlpha())
                best = c;
    return best;
}

// The brightest opaque-enough pixel of a region: glyph cores over a darker surface.
inline juce::Colour brightestPixel(const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best = juce::Colours::black;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt(x, y); c.getPerceivedBrightness() > best.getPerceivedBrightness())
                best = c;
    return best;
}

inline int countPixels(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            if (std::abs(c.getRed() - colour.getRed()) <= tolerance
                && std::abs(c.getGreen() - colour.getGreen()) <= tolerance
                && std::abs(c.getBlue() - colour.getBlue()) <= tolerance
                && std::abs(c.getAlpha() - colour.getAlpha()) <= tolerance)
                ++count;
        }
    return count;
}

inline bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance && std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}

// Renders as usual and keeps every fill and font that the drawing set, so colours that eight-bit pixels
// cannot resolve (a hue drift of a few thousandths on a dark surface) are read as drawn.
class RecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit RecordingRenderer(const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer(image) {}

    void setFill(const juce::FillType& fill) override
    {
        fills.push_back(fill);
        juce::LowLevelGraphicsSoftwareRenderer::setFill(fill);
    }

    void setFont(const juce::Font& font) override
    {
        fonts.push_back(font);
        juce::LowLevelGraphicsSoftwareRenderer::setFont(font);
    }

    std::vector<juce::FillType> fills;
    std::vector<juce::Font> fonts;
};
} // namespace LookAndFeelFixture
