#include "ui/editor/AP_Layout.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "ui/toolkit/QV_Button.h"

namespace
{
float stateValue(MidiParam* p, float fallback) { return p != nullptr ? p->getParamValue() : fallback; }

juce::Colour paramColour(MidiParam* p)
{
    auto* valueObject = p != nullptr ? p->getParam() : nullptr;
    return valueObject != nullptr ? valueObject->getColor() : juce::Colours::transparentBlack;
}

// The light's strength grows with the frame's width between 500 and 800 pixels.
float lightAlpha(int width)
{
    if (width < 500)
        return 0.0f;
    if (width < 800)
        return static_cast<float>(width - 500) * 0.5f / 300.0f;
    return 0.5f;
}
} // namespace

void AP_Layout::calculateScaleFactor(juce::Graphics& g)
{
    pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
}

void AP_Layout::paint(juce::Graphics& g)
{
    calculateScaleFactor(g);
    refreshColors();
    g.fillAll(findColour(StyleSheet::backgroundColorId));
}

void AP_Layout::paintStateRing(juce::Graphics& g, juce::Colour c)
{
    const int y0 = liveButton->getBottom() + 1;
    juce::ColourGradient glow(c.withAlpha(0.25f), 0.0f, 0.0f, c.withAlpha(0.0f), 0.0f, static_cast<float>(y0 + 10),
                              false);
    glow.addColour(0.5, c);
    glow.addColour(0.7, c);
    g.setGradientFill(glow);
    g.fillRect(0, y0, getWidth(), 10);

    const float live = stateValue(liveParam(), 0.0f), enabled = stateValue(enabledParam(), 1.0f);
    juce::Rectangle<int> ring;
    if (live != 0.0f)
        ring = { enabledButton->getX(), enabledButton->getY(),
                 juce::jmax(0, liveButton->getRight() - enabledButton->getX()),
                 juce::jmax(0, enabledButton->getHeight()) };
    else if (enabled == 0.0f)
        ring = enabledButton->getBounds();
    else
        return;
    g.drawRoundedRectangle(ring.expanded(2).toFloat(), 8.0f, 2.25f);
}

void AP_Layout::renderOverlayImage(int width, int height, float k)
{
    overlayImage = juce::Image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g(overlayImage);
    const auto frame = getBoundsInParent().toFloat();
    const auto centre = frame.getCentre();
    const auto onScreen = getScreenBounds().toFloat();
    // Without a display there is no monitor: the frame's own centre stands in for it.
    auto monitor = centre;
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        monitor = getParentMonitorArea().toFloat().getCentre();
    const auto window = onScreen.getCentre();
    const auto p1 = (centre + (monitor - window) * 0.5f) * k;
    const auto p2 = p1 + centre * k;

    const auto bg = findColour(StyleSheet::backgroundColorId);
    const float a = lightAlpha(getWidth());
    juce::ColourGradient light(juce::Colours::white.withAlpha(0.01f), p1,
                               bg.withAlpha(a).withMultipliedBrightness(0.5f).withRotatedHue(0.1f), p2, true);
    light.addColour(0.5, bg.withAlpha(0.025f));
    light.addColour(0.8, bg.withAlpha(a * 0.66f).withRotatedHue(0.05f));
    g.setGradientFill(light);
    g.fillAll();
    overlayDirty = false;
    ++overlayRenders;
}

void AP_Layout::paintOverChildren(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const float live = stateValue(liveParam(), 0.0f), enabled = stateValue(enabledParam(), 1.0f);
    if (enabled == 0.0f)
    {
        g.setColour(findColour(StyleSheet::deepBackgroundColorId).withAlpha(0.33f));
        g.fillRect(0, 24, w, h - 24);
    }

    juce::Colour c = juce::Colours::transparentBlack;
    if (live != 0.0f)
        c = paramColour(liveParam());
    else if (enabled == 0.0f)
        c = paramColour(enabledParam());
    paintStateRing(g, c);

    const float k = pixelScale >= 2.0f ? 0.25f : 0.5f;
    const int iw = juce::jmax(1, static_cast<int>(k * static_cast<float>(w)));
    const int ih = juce::jmax(1, static_cast<int>(k * static_cast<float>(h)));
    if (overlayDirty || ! overlayImage.isValid() || overlayImage.getWidth() != iw)
        renderOverlayImage(iw, ih, k);
    g.setOpacity(1.0f);
    g.drawImage(overlayImage, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);

    const auto& noise = sharedData->getGreyNoise();
    if (noise.isValid() && pixelScale <= 2.5f)
    {
        g.setTiledImageFill(noise, 0, 0, pixelScale >= 2.0f ? 0.002f : 0.004f);
        g.fillRect(getLocalBounds());
        ++grainPaints;
    }
}
