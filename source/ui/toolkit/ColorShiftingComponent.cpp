#include "ui/toolkit/ColorShiftingComponent.h"

#include "framework/shared/MySharedData.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// The palette ids a panel derives from its parent, in the order they are set.
constexpr int paletteIds[] = { StyleSheet::baseColorId,       StyleSheet::panelColorId,
                               StyleSheet::raisedColorId,     StyleSheet::backgroundColorId,
                               StyleSheet::outlineColorId,    StyleSheet::deepBackgroundColorId,
                               StyleSheet::headerFillColorId, StyleSheet::headerTextColorId };
constexpr int sentinelId = StyleSheet::baseColorId;
constexpr int textId = StyleSheet::textColorId;
constexpr int secondTextId = StyleSheet::secondTextColorId;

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
    deriveWidgetColours([this](int id) { return shiftedParentColour(id); });
}

void ColorShiftingComponent::copyPalette(StyleSheet::ColorPalette palette)
{
    // The palette's accent is not copied: the panel keeps the accent its look-and-feel gives it.
    const std::pair<int, juce::Colour> copied[] = {
        { StyleSheet::baseColorId, palette.base },
        { StyleSheet::panelColorId, palette.panel },
        { StyleSheet::raisedColorId, palette.raised },
        { StyleSheet::backgroundColorId, palette.background },
        { StyleSheet::outlineColorId, palette.outline },
        { StyleSheet::deepBackgroundColorId, palette.deepBackground },
        { StyleSheet::textColorId, palette.text },
        { StyleSheet::secondTextColorId, palette.secondText },
        { StyleSheet::textAccent25ColorId, palette.textAccent25 },
        { StyleSheet::textAccent50ColorId, palette.textAccent50 },
        { StyleSheet::textAccent75ColorId, palette.textAccent75 },
    };
    for (const auto& [id, colour] : copied)
        setColour(id, colour);

    // The widget colours follow the copied palette, as they would follow the parent's colours: the ids the
    // palette holds come from it, JUCE's widget ids from the palette's own widget map.
    const auto widgets = StyleSheet::widgetColours(palette, palette.text); // a panel derives no link colour
    deriveWidgetColours([&](int id) {
        for (const auto& [copiedId, colour] : copied)
            if (copiedId == id)
                return colour;
        for (auto it = widgets.rbegin(); it != widgets.rend(); ++it)
            if (it->id == id)
                return it->colour;
        return juce::Colours::transparentBlack;
    });
}

void ColorShiftingComponent::deriveWidgetColours(const std::function<juce::Colour(int)>& source)
{
    const auto text = source(textId);
    const auto secondText = source(secondTextId);
    const auto same = [this, &source](int id) { setColour(id, source(id)); };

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

    setColour(juce::TextEditor::backgroundColourId, source(StyleSheet::backgroundColorId));
    setColour(juce::TextEditor::textColourId, text);
    setColour(juce::TextEditor::highlightColourId, text.withAlpha(0.4f));
    setColour(juce::TextEditor::highlightedTextColourId, secondText);
    setColour(juce::TextEditor::focusedOutlineColourId, source(StyleSheet::outlineColorId));
    setColour(juce::TextEditor::outlineColourId, source(StyleSheet::raisedColorId));

    setColour(juce::Label::backgroundColourId, source(StyleSheet::backgroundColorId));
    setColour(juce::Label::textColourId, text);
    setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
}
