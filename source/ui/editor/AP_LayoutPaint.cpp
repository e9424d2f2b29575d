#include "ui/editor/AP_Layout.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "ui/toolkit/QV_Button.h"

#include <algorithm>
#include <cmath>

namespace
{
float stateValue(MidiParam* p, float fallback) { return p != nullptr ? p->getParamValue() : fallback; }

juce::Colour paramColour(MidiParam* p)
{
    auto* valueObject = p != nullptr ? p->getParam() : nullptr;
    return valueObject != nullptr ? valueObject->getColor() : juce::Colours::transparentBlack;
}

// Whether the view and every parent up to the frame are visible: it paints when the frame does, on the
// desktop or not.
bool shownWithin(const juce::Component& view, const juce::Component& frame)
{
    for (auto* c = &view; c != nullptr && c != &frame; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return true;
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

    paintLightAndGrain(g);
}

// The light, drawn up from its small image, and the grain over it are one image at the frame's size in
// physical pixels, built when the light, the size or the scale changes. Every paint then only copies the
// part being repainted, pixel for pixel: a meter's repaint costs a meter's area, not the window's.
void AP_Layout::paintLightAndGrain(juce::Graphics& g)
{
    updateFrameOverlay();
    const float scale = frameOverlayKey.scale;
    const juce::Graphics::ScopedSaveState saved(g);
    excludeViewsShowingTheOverlay(g);
    // Only the part of the image under the clip: the renderer would otherwise cut the whole window's area
    // down to the clip on every paint, however small. A pixel's margin keeps a fractional scale's rounding
    // inside the part.
    const auto part = (g.getClipBounds().toFloat() * scale)
                          .getSmallestIntegerContainer()
                          .expanded(1)
                          .getIntersection(frameOverlay.getBounds());
    if (part.isEmpty())
        return;
    g.setOpacity(1.0f);
    g.drawImageTransformed(
        frameOverlay.getClippedImage(part),
        juce::AffineTransform::translation((float) part.getX(), (float) part.getY()).scaled(1.0f / scale));
}

void AP_Layout::updateFrameOverlay()
{
    const int w = getWidth(), h = getHeight();
    const float k = pixelScale >= 2.0f ? 0.25f : 0.5f;
    const int iw = juce::jmax(1, static_cast<int>(k * static_cast<float>(w)));
    const int ih = juce::jmax(1, static_cast<int>(k * static_cast<float>(h)));
    if (overlayDirty || ! overlayImage.isValid() || overlayImage.getWidth() != iw)
        renderOverlayImage(iw, ih, k);

    const float scale = pixelScale > 0.0f && std::isfinite(pixelScale) ? pixelScale : 1.0f;
    const juce::Rectangle<int> physical(0, 0, juce::jmax(1, (int) std::ceil((float) w * scale)),
                                        juce::jmax(1, (int) std::ceil((float) h * scale)));
    const bool grain = sharedData->getGreyNoise().isValid() && pixelScale <= 2.5f;
    const float grainAlpha = grain ? (pixelScale >= 2.0f ? 0.002f : 0.004f) : 0.0f;
    if (! (frameOverlayKey == FrameOverlayKey { overlayRenders, physical, scale, grainAlpha })
        || ! frameOverlay.isValid())
        buildFrameOverlay(physical, scale, grainAlpha);
}

const juce::Image& AP_Layout::frameOverlayAt(float scale, int& version)
{
    static const juce::Image none;
    // The frame's scale is known once it has painted; a view inside it at another scale draws its own way.
    if (! (std::abs(scale - pixelScale) < 0.001f))
        return none;
    updateFrameOverlay();
    version = frameOverlayBuilds;
    return frameOverlay;
}

void AP_Layout::setShowsFrameOverlay(juce::Component& view, bool shows, const juce::Rectangle<int>* kept, int numKept)
{
    auto& views = viewsShowingOverlay;
    views.erase(std::remove_if(views.begin(), views.end(),
                               [&view](const auto& v) { return v.view == nullptr || v.view.getComponent() == &view; }),
                views.end());
    if (! shows)
        return;
    ViewShowingOverlay entry;
    entry.view = &view;
    entry.numKept = juce::jlimit(0, (int) entry.kept.size(), kept != nullptr ? numKept : 0);
    std::copy(kept, kept + entry.numKept, entry.kept.begin());
    views.push_back(entry);
}

// What is drawn over such a view (its children, a neighbour lying over it) still gets the light here.
void AP_Layout::excludeViewsShowingTheOverlay(juce::Graphics& g)
{
    for (const auto& entry : viewsShowingOverlay)
    {
        auto* view = entry.view.getComponent();
        if (view == nullptr || ! isParentOf(view) || ! shownWithin(*view, *this))
            continue;
        std::array<juce::Rectangle<int>, FrameOverlaySource::maxKept> kept;
        for (int i = 0; i < entry.numKept; ++i)
            kept[(size_t) i] = getLocalArea(view, entry.kept[(size_t) i]);
        juce::RectangleList<int> area;
        areasLeftOut(getLocalArea(view, view->getLocalBounds()), kept.data(), entry.numKept, area);
        for (const auto& r : area)
            g.excludeClipRegion(r);
    }
}

void AP_Layout::buildFrameOverlay(juce::Rectangle<int> physical, float scale, float grainAlpha)
{
    frameOverlay = juce::Image(juce::Image::ARGB, physical.getWidth(), physical.getHeight(), true,
                               juce::SoftwareImageType());
    {
        juce::Graphics g(frameOverlay);
        g.addTransform(juce::AffineTransform::scale(scale));
        g.drawImage(overlayImage, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
        if (grainAlpha > 0.0f)
        {
            g.setTiledImageFill(sharedData->getGreyNoise(), 0, 0, grainAlpha);
            g.fillRect(getLocalBounds());
            ++grainPaints;
        }
    }
    frameOverlayKey = { overlayRenders, physical, scale, grainAlpha };
    ++frameOverlayBuilds;
}
