#include "ui/toolkit/ColorShiftingComponent.h"

#include "framework/shared/MySharedData.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// The palette ids a panel derives from its parent, in the order they are set.
constexpr int paletteIds[] = { 10021, 10001, 10020, 10000, 10002, 10034, 10031, 10032 };
constexpr int sentinelId = 10021;
constexpr int textId = 10006;
constexpr int secondTextId = 10007;

// A component's colour for an id, without JUCE's assertion for ids that nothing defines (the palette ids
// before a style sheet defines them read as transparent black).
juce::Colour colourOf(const juce::Component& c, int id)
{
    if (c.isColourSpecified(id) || c.getLookAndFeel().isColourSpecified(id))
        return c.findColour(id, false);
    return juce::Colours::transparentBlack;
}
} // namespace

ColorShiftingComponent::ColorShiftingComponent() = default;
ColorShiftingComponent::~ColorShiftingComponent() = default;

void ColorShiftingComponent::setBaseColorShift(float hue, float saturation) noexcept
{
    baseHueShift = hue;
    saturationFactor = saturation;
}

juce::Colour ColorShiftingComponent::shiftColor(juce::Colour c, float extraHue, float factor) const
{
    return c.withRotatedHue((hueShift + extraHue) * factor)
        .withMultipliedSaturation(saturationFactor * factor)
        .withMultipliedBrightness(brightnessFactor);
}

juce::Colour ColorShiftingComponent::shiftedParentColour(int colourId) const
{
    auto* parent = getParentComponent();
    jassert(parent != nullptr);
    return colourOf(*parent, colourId)
        .withRotatedHue(hueShift)
        .withMultipliedSaturation(saturationFactor)
        .withMultipliedBrightness(brightnessFactor);
}

void ColorShiftingComponent::refreshColors()
{
    hueShift = baseHueShift + getPositionalHueShift();
    if (getParentComponent() == nullptr)
        return;

    // One colour tells whether the parent's scheme moved since the last paint.
    const auto sentinel = shiftedParentColour(sentinelId);
    if (colourOf(*this, sentinelId) == sentinel)
        return;

    for (auto id : paletteIds)
        setColour(id, shiftedParentColour(id));
    refreshCompColors();
}

void ColorShiftingComponent::refreshCompColors()
{
    if (getParentComponent() == nullptr)
        return;

    const auto text = shiftedParentColour(textId);
    const auto secondText = shiftedParentColour(secondTextId);
    const auto same = [this](int id) { setColour(id, shiftedParentColour(id)); };

    setColour(textId, text);
    setColour(secondTextId, secondText);

    same(juce::ComboBox::outlineColourId);
    setColour(juce::ComboBox::textColourId, text);

    same(juce::ListBox::backgroundColourId);
    same(juce::ListBox::outlineColourId);
    setColour(juce::ListBox::textColourId, text);

    for (auto id : { juce::Slider::backgroundColourId, juce::Slider::thumbColourId, juce::Slider::trackColourId,
                     juce::Slider::rotarySliderFillColourId, juce::Slider::rotarySliderOutlineColourId })
        same(id);
    setColour(juce::Slider::textBoxTextColourId, text);
    for (auto id : { juce::Slider::textBoxBackgroundColourId, juce::Slider::textBoxHighlightColourId,
                     juce::Slider::textBoxOutlineColourId })
        same(id);

    setColour(juce::TextEditor::backgroundColourId, shiftedParentColour(StyleSheet::panelBackgroundColourId));
    setColour(juce::TextEditor::textColourId, text);
    setColour(juce::TextEditor::highlightColourId, text.withAlpha(0.4f));
    setColour(juce::TextEditor::highlightedTextColourId, secondText);
    setColour(juce::TextEditor::focusedOutlineColourId, shiftedParentColour(StyleSheet::panelFrameColourId));
    setColour(juce::TextEditor::outlineColourId, shiftedParentColour(10020));

    setColour(juce::Label::backgroundColourId, shiftedParentColour(StyleSheet::panelBackgroundColourId));
    setColour(juce::Label::textColourId, text);
    setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
}
