#pragma once

#include <functional>

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include "ui/toolkit/StyleSheet.h"

class MySharedData;

// The base of every panel. Its palette colours are not set one by one but derived from its parent's:
// each nesting level turns the hue a little further and darkens slightly, so nested panels read as
// layers of one scheme built from a single base colour. Panels call refreshColors() first in paint().
// Message thread.
class ColorShiftingComponent : public juce::Component
{
public:
    ColorShiftingComponent();
    ~ColorShiftingComponent() override;

    // The panel's own hue rotation (in turns) and saturation factor; taken at the next refreshColors().
    void setBaseColorShift(float hue, float saturation) noexcept;

    // Re-derives the palette colours from the parent's; cheap while the parent's scheme is unchanged.
    void refreshColors();
    // Text and JUCE widget colours from the parent's colours.
    void refreshCompColors();
    // Takes the panel's colours from a palette instead of its parent's, and its widget colours with them,
    // until the parent's scheme next moves and the panel's paint re-derives them.
    void copyPalette(StyleSheet::ColorPalette palette);

    float getPositionalHueShift() const noexcept { return 0.0f; }
    juce::Colour shiftColor(juce::Colour c, float extraHue, float factor) const;

    float getHueShift() const noexcept { return hueShift; }
    float getSaturationFactor() const noexcept { return saturationFactor; }
    float getBrightnessFactor() const noexcept { return brightnessFactor; }

private:
    juce::Colour shiftedParentColour(int colourId) const;
    void deriveWidgetColours(const std::function<juce::Colour(int)>& source);

    float hueShift = 0.01f;
    float saturationFactor = 1.01f;
    float brightnessFactor = 0.95f;
    float baseHueShift = 0.02f;
    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ColorShiftingComponent)
};
