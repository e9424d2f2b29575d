/*
 * Draws a gradient panel with an outline behind one component and lets a corner handle resize the
 * two together. The constructor measures the frame from the content; from then on resized()
 * derives the content's bounds from the frame.
 */
#include "ui/plugins/PluginContainer.h"

#include "ui/toolkit/StyleSheet.h"

namespace
{
constexpr float cornerSize = 4.0f;
// Half the stroke's 1.5 pixels fall outside its path, so an inset of 0.75 keeps the outline within
// the bounds.
constexpr float outlineInset = 0.75f;
constexpr float outlineThickness = 1.5f;
// The panel's lower colours drift in hue with its width, so panels of different sizes differ slightly.
constexpr float hueShiftPerPixel = 1.0f / 15000.0f;
} // namespace

PluginContainer::PluginContainer(juce::Component* contentToFrame) : content(contentToFrame)
{
    // The content must exist and already have its size, since the frame is measured from it below.
    jassert(content != nullptr);
    addAndMakeVisible(content);
    setWantsKeyboardFocus(false);
    constrainer.setSizeLimits(300, 200, 1200, 1000);
    addAndMakeVisible(resizer);
    setSize(content->getWidth() + 2 * margin, content->getHeight() + 2 * margin);
}

void PluginContainer::resized()
{
    content->setBounds(getLocalBounds().reduced(margin));
    // The handle is wider than the margin, so it overlaps the content's corner by 10 pixels; being
    // added later, it lies on top.
    resizer.setBounds(getWidth() - resizerSize, getHeight() - resizerSize, resizerSize, resizerSize);
}

void PluginContainer::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // A width of 600 turns the hue by 600 / 15000 = 0.04 of the circle.
    const auto hueShift = static_cast<float>(getWidth()) * hueShiftPerPixel;

    const auto top = StyleSheet::paletteColour(*this, StyleSheet::backgroundColorId,
                                               findColour(juce::ResizableWindow::backgroundColourId));
    const auto bottom = top.withMultipliedBrightness(0.75f).withRotatedHue(hueShift);
    g.setGradientFill(juce::ColourGradient::vertical(top, bounds.getY(), bottom, bounds.getBottom()));
    g.fillRoundedRectangle(bounds, cornerSize);

    const auto frameTop = StyleSheet::paletteColour(*this, StyleSheet::outlineColorId, top.brighter());
    const auto frameBottom = frameTop.withMultipliedBrightness(1.2f).withRotatedHue(hueShift);
    g.setGradientFill(juce::ColourGradient::vertical(frameTop, bounds.getY(), frameBottom, bounds.getBottom()));
    g.drawRoundedRectangle(bounds.reduced(outlineInset), cornerSize, outlineThickness);
}
