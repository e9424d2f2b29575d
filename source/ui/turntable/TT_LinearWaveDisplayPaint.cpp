// The deck view's picture: background bars, envelope, marks, mirror, glow and frame.
#include "ui/turntable/TT_LinearWaveDisplay.h"

#include "framework/shared/MySharedData.h"
#include "turntable/deck/Turntable.h"
#include "ui/toolkit/FrameOverlaySource.h"
#include "ui/toolkit/PanelBorder.h"
#include "ui/turntable/DeckOverviewFrame.h"

#include <cmath>

namespace
{
float finiteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

int clampedNumerator(const juce::AudioPlayHead::PositionInfo& position)
{
    return juce::jlimit(2, 20, position.getTimeSignature()->numerator);
}

using DeckViewRaster::Paint;

// The context's physical pixels to one of the view's: 1 where a copy at 1 is already a plain one.
float contextScale(juce::Graphics& g)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! std::isfinite(s) || s <= 0.0f || std::abs(s - 1.0f) < 0.001f)
        return 1.0f;
    return juce::jlimit(0.25f, 4.0f, s);
}
} // namespace

float TT_LinearWaveDisplay::barPhase(const juce::Optional<juce::AudioPlayHead::PositionInfo>& position)
{
    if (! position.hasValue())
        return 0.0f;
    if (const auto tempo = position->getBpm(); tempo.hasValue() && *tempo == 0.0)
        return 0.0f;
    const double bar = position->getTimeSignature().hasValue() ? (double) clampedNumerator(*position) : 2.0;
    double q = position->getPpqPosition().orFallback(0.0);
    if (! std::isfinite(q))
        q = 0.0;
    auto phi = (float) juce::jlimit(0.0, 1.0, std::fmod(q, bar) / bar);
    if (phi < 0.0f)
        phi = 0.0f;
    return phi >= 1.0f ? 0.0f : phi;
}

float TT_LinearWaveDisplay::readZoom() const { return finiteOr0((float) (double) zoom.getValue()); }

void TT_LinearWaveDisplay::describeFrame(FrameSignature& frame)
{
    frame.add(isDragHovering).add(isMouseOverOrDragging()).add(hasKeyboardFocus(true));
    const bool hasHead = turntable != nullptr && turntable->getPlayHead() != nullptr;
    frame.add(hasHead);
    if (! hasHead)
        return;

    const float z = readZoom();
    const int w = getBackImage().getWidth();
    frame.add(z).add(w);
    if (! (z > 0.0f) || w == 0)
        return;
    DeckOverviewFrame::describe(frame, *turntable, overviewPoints(), z);

    // The bar lines move with the host's position, the trail with the deck's speed (both in pixels).
    const double rate = hostSampleRate();
    const auto position = hostPosition();
    frame.add(rate).add(position.hasValue());
    if (position.hasValue())
        frame.add(position->getBpm().orFallback(0.0))
            .add(position->getTimeSignature().hasValue() ? position->getTimeSignature()->numerator : 0);
    if (rate != 0.0)
        frame.addQuantised((double) barPhase(position) * (double) w / (double) z);
    frame.addQuantised((double) finiteOr0(readSpeed()) * 25.0);

    // The slice's edges, in pixels of the image.
    frame.add(sharedData->getInternalSampleRate()).add(turntable->getInsetLength() > 0.0);
    if (turntable->getInsetLength() > 0.0)
    {
        const double measure = turntable->getMeasureLength() * (double) z;
        if (measure > 0.0)
            frame.addQuantised((double) w * turntable->getInsetPosition() / measure);
        frame.addQuantised((double) turntable->param(Turntable::sliceLengthParam).getParamValue() * w / (double) z);
    }
    frame.addQuantised(glowCentre());
}

void TT_LinearWaveDisplay::paint(juce::Graphics& g)
{
    refreshColors();
    const auto ground = groundColour();
    auto* overlaySource = findParentComponentOfClass<FrameOverlaySource>();
    if (overlaySource != nullptr)
        overlaySource->setShowsFrameOverlay(*this, false);
    if (turntable == nullptr || turntable->getPlayHead() == nullptr)
    {
        g.fillAll(ground);
        g.setColour(juce::Colours::orangered);
        g.drawText("Play-head not set by host. Please restart plugin", getLocalBounds(), juce::Justification::centred);
        return;
    }

    const float scale = contextScale(g);
    if (scale != rasterScale || frameImage.getWidth() != rasterSize().x || frameImage.getHeight() != rasterSize().y)
        sizeRaster(scale);
    const float z = readZoom();
    auto& back = getBackImage();
    if (getWidth() == 0 || ! (z > 0.0f) || back.getWidth() == 0)
    {
        g.fillAll(ground);
        return;
    }

    const auto* overlay = takeFrameOverlay(overlaySource, scale);

    // A repaint that reaches the view from a neighbour or a parent shows the frame already composed. So does
    // one that only a child asked for (a pad of the samplers' view, ten times a second or more while clips
    // play): the picture under it stays the one around it until the view's own next frame, which follows
    // within a frame.
    const auto key = composedKey();
    const auto look = lookKey();
    const bool forChildOnly = frameComposed && look == frameLookKey && clipLiesWithinAChild(g);
    if (! frameComposed || (key != frameKey && ! forChildOnly))
    {
        if ((int) tops.size() < back.getWidth() + 1)
            sizeBuffers(back.getWidth());
        buildMetersGraphic();
        turntable->updateArray(overviewPoints(), z);
        buildWaveGraphic();
        composeFrame();
        DeckViewRaster::copyOpaque(frameImage, shownImage, overlay, overlayOrigin, keptClear.data(), numKeptClear);
        backImageIndex = ! backImageIndex;
        frameKey = key;
        frameLookKey = look;
        frameComposed = true;
    }

    if (overlaySource != nullptr && overlay != nullptr)
        overlaySource->setShowsFrameOverlay(*this, true, keptAreas.data(), numKeptAreas);
    if (rasterScale == 1.0f)
    {
        g.drawImageAt(shownImage, 0, 0);
        return;
    }
    // The picture's size was rounded to whole pixels of the context: a sliver it leaves at the right or the
    // bottom takes the ground, as the view is opaque.
    const float shownWidth = (float) frameImage.getWidth() / rasterScale;
    const float shownHeight = (float) frameImage.getHeight() / rasterScale;
    g.setColour(ground);
    if (shownWidth < (float) getWidth())
        g.fillRect(juce::Rectangle<float>(shownWidth - 1.0f, 0.0f, (float) getWidth() - shownWidth + 1.0f,
                                          (float) getHeight()));
    if (shownHeight < (float) getHeight())
        g.fillRect(juce::Rectangle<float>(0.0f, shownHeight - 1.0f, (float) getWidth(),
                                          (float) getHeight() - shownHeight + 1.0f));
    // Pixel for pixel: the copy lands on the nearest whole physical pixel instead of being resampled.
    const juce::Graphics::ScopedSaveState saved(g);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed(shownImage, juce::AffineTransform::scale(1.0f / rasterScale));
}

// The frame's light goes into the picture, in the raster's pixels, except where something is drawn over the
// view (its children, a later neighbour of it or of a parent lying over it): the frame lays it over those.
const juce::Image* TT_LinearWaveDisplay::takeFrameOverlay(FrameOverlaySource* source, float scale)
{
    overlayVersion = -1;
    numKeptClear = 0;
    numKeptAreas = 0;
    auto* frame = dynamic_cast<juce::Component*>(source);
    if (frame == nullptr || ! findAreasDrawnOver(*frame))
        return nullptr;
    const auto& image = source->frameOverlayAt(scale, overlayVersion);
    if (! image.isValid())
    {
        overlayVersion = -1;
        return nullptr;
    }
    const auto origin = frame->getLocalPoint(this, juce::Point<int>()).toFloat() * scale;
    overlayOrigin = { juce::roundToInt(origin.x), juce::roundToInt(origin.y) };
    // The pixels the frame leaves out: those its renderer finds wholly inside each rectangle left out. Worked
    // out again only when the view, what lies over it or the scale moved.
    std::array<juce::Rectangle<int>, FrameOverlaySource::maxKept> kept;
    FrameSignature layout;
    const auto area = frame->getLocalArea(this, getLocalBounds());
    layout.add(area.getX()).add(area.getY()).add(area.getWidth()).add(area.getHeight()).add(scale);
    for (int i = 0; i < numKeptAreas; ++i)
    {
        const auto& r = kept[(size_t) i] = frame->getLocalArea(this, keptAreas[(size_t) i]);
        layout.add(r.getX()).add(r.getY()).add(r.getWidth()).add(r.getHeight());
    }
    if (layout.getValue() == leftOutKey && numLeftOut >= 0)
    {
        numKeptClear = numLeftOut;
        return &image;
    }
    leftOutKey = layout.getValue();
    numLeftOut = -1;
    FrameOverlaySource::areasLeftOut(area, kept.data(), numKeptAreas, leftOut);
    for (const auto& r : leftOut)
    {
        if (numKeptClear >= (int) keptClear.size())
            return nullptr;
        const auto b = r.toFloat() * scale;
        const int x0 = (int) std::ceil(b.getX()), y0 = (int) std::ceil(b.getY());
        const int x1 = (int) std::floor(b.getRight()), y1 = (int) std::floor(b.getBottom());
        if (x1 > x0 && y1 > y0)
            keptClear[(size_t) numKeptClear++] = juce::Rectangle<int>(x0, y0, x1 - x0, y1 - y0) - overlayOrigin;
    }
    numLeftOut = numKeptClear;
    return &image;
}

bool TT_LinearWaveDisplay::findAreasDrawnOver(const juce::Component& frame)
{
    const auto keep = [this](const juce::Component& c, juce::Rectangle<int> area) {
        if (! c.isVisible() || area.isEmpty())
            return true;
        if (numKeptAreas >= (int) keptAreas.size())
            return false;
        keptAreas[(size_t) numKeptAreas++] = area;
        return true;
    };
    for (auto* child : getChildren())
        if (! keep(*child, child->getBounds().getIntersection(getLocalBounds())))
            return false;
    for (const juce::Component* c = this; c != &frame && c->getParentComponent() != nullptr;
         c = c->getParentComponent())
    {
        auto* parent = c->getParentComponent();
        for (int i = parent->getIndexOfChildComponent(c) + 1; i < parent->getNumChildComponents(); ++i)
        {
            const auto* above = parent->getChildComponent(i);
            const auto area = getLocalArea(parent, above->getBounds()).getIntersection(getLocalBounds());
            if (! keep(*above, area))
                return false;
        }
    }
    return true;
}

bool TT_LinearWaveDisplay::clipLiesWithinAChild(juce::Graphics& g) const
{
    // The clip's bounds are rounded out to whole pixels of the view at a fractional scale.
    const auto clip = g.getClipBounds();
    for (const auto* child : { &topMiniView, &deckViews })
        if (child->isVisible() && child->getBounds().expanded(1).contains(clip))
            return true;
    return false;
}

juce::uint64 TT_LinearWaveDisplay::composedKey()
{
    FrameSignature frame;
    describeFrame(frame);
    return frame.add((juce::int64) lookKey()).getValue();
}

juce::uint64 TT_LinearWaveDisplay::lookKey()
{
    FrameSignature frame;
    const auto [top, bottom] = PanelBorder::colours(*this);
    frame.add(findColour(StyleSheet::deepBackgroundColorId))
        .add(findColour(StyleSheet::raisedColorId))
        .add(findColour(StyleSheet::accentColorId))
        .add(top)
        .add(bottom)
        .add(overlayVersion)
        .add(overlayOrigin.x)
        .add(overlayOrigin.y)
        .add(numKeptClear)
        .add(frameImage.getWidth())
        .add(frameImage.getHeight())
        .add(rasterScale);
    for (int i = 0; i < numKeptClear; ++i)
    {
        const auto& r = keptClear[(size_t) i];
        frame.add(r.getX()).add(r.getY()).add(r.getWidth()).add(r.getHeight());
    }
    return frame.getValue();
}

// The picture squashed into one half and mirrored into the other, so the envelope grows both ways from the
// middle line; then the glow, the border and, last so that the border does not hide it, the drop mark.
juce::Colour TT_LinearWaveDisplay::groundColour() const
{
    return findColour(StyleSheet::deepBackgroundColorId).withAlpha(1.0f);
}

void TT_LinearWaveDisplay::composeFrame()
{
    buildGlow();
    DeckViewRaster::composeMirrored(getBackImage(), frameImage, groundColour(), &glowImage);
    const int thickness = juce::jmax(1, juce::roundToInt(2.0f * rasterScale));
    if (getWidth() >= 8 && getHeight() >= 8)
    {
        const auto [top, bottom] = PanelBorder::colours(*this);
        DeckViewRaster::border(frameImage, thickness, top, bottom);
    }
    if (isDragHovering)
        DeckViewRaster::border(frameImage, thickness, juce::Colours::goldenrod, juce::Colours::goldenrod);
}

juce::Point<float> TT_LinearWaveDisplay::glowCentre() const
{
    const int w = getWidth(), h = getHeight();
    const auto screen = getScreenBounds();
    const auto centre = screen.getCentre();
    int monitorCentreX = centre.x;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(screen))
        monitorCentreX = display->totalArea.getX() + display->totalArea.getWidth() / 2;
    const double theta = std::atan2((double) (centre.x - monitorCentreX), (double) (0 - centre.y));
    const float r = 1.25f * (float) juce::jmin(w / 2, h / 2);
    const double turned = theta + juce::MathConstants<double>::pi;
    return { (float) (w / 2) + r * (float) std::sin(turned), (float) (h / 2) - r * (float) std::cos(turned) };
}

// The glow only moves with the view's place on the screen and its colours: drawn once for those.
void TT_LinearWaveDisplay::buildGlow()
{
    const int w = frameImage.getWidth(), h = frameImage.getHeight();
    const auto c = findColour(StyleSheet::raisedColorId).interpolatedWith(juce::Colours::white, 0.33f);
    const auto p = glowCentre() * rasterScale;
    const auto key = FrameSignature().add(w).add(h).add(c).add(p.x).add(p.y).getValue();
    if (key == glowKey && glowImage.getWidth() == w && glowImage.getHeight() == h)
        return;
    glowKey = key;
    if (glowImage.getWidth() != w || glowImage.getHeight() != h)
        glowImage = juce::Image(juce::Image::ARGB, juce::jmax(1, w), juce::jmax(1, h), true, juce::SoftwareImageType());
    else
        glowImage.clear(glowImage.getBounds());
    if (! std::isfinite(p.x) || ! std::isfinite(p.y))
        return;

    const float big = 0.9f * (float) juce::jmax(w / 2, h / 2);
    juce::ColourGradient glow(c.withAlpha(0.05f), p, c.withAlpha(0.05f).withBrightness(0.0f).withRotatedHue(0.2f),
                              p + juce::Point<float>(big, big), true);
    glow.addColour(0.4, c.withAlpha(0.0f).withRotatedHue(0.1f));
    glow.addColour(0.6, c.withAlpha(0.0f).withRotatedHue(0.15f));
    juce::Graphics g(glowImage);
    g.setGradientFill(glow);
    g.fillAll();
}

//==== Bar background =====================================================================================
void TT_LinearWaveDisplay::buildMetersGraphic()
{
    auto& image = getBackImage();
    if (hostSampleRate() == 0.0 || ! image.isValid() || image.getWidth() == 0)
        return;
    const int w = image.getWidth();
    if ((int) barColumns.size() < w)
        sizeBuffers(w);
    const float z = readZoom();
    const float phi = barPhase(hostPosition());
    const auto deep = findColour(StyleSheet::deepBackgroundColorId);
    const auto light = deep.withBrightness(0.15f).getPixelARGB(), dark = deep.withBrightness(0.05f).getPixelARGB();

    // Each bar line is a light edge fading to dark just before the next one. The gradient's first stop holds
    // from the left end and its last to the right end, which would fade up into the first bar line: the left
    // end stays dark (no edge at the border) and the right end carries on the last bar's fade.
    barStops.clear();
    if (z > 0.0f)
    {
        const double step = (double) w / (double) z;
        const double offset = -step * (double) phi;
        const double stepP = step / (double) w;
        double first = -1.0, last = -1.0;
        for (int i = -1; i <= (int) z + 1; ++i)
        {
            const double p = (step * i + offset) / (double) w;
            if (p > 0.0 && p < 1.0)
            {
                if (first < 0.0)
                {
                    first = p;
                    if (p - 0.001 > 0.0)
                        barStops.push_back({ 0.0, dark });
                }
                const double before = juce::jlimit(0.0, 1.0, p - 0.001);
                if (before > 0.0)
                    barStops.push_back({ before, dark });
                barStops.push_back({ p, light });
                last = p;
            }
        }
        if (last > 0.0)
        {
            const double span = stepP - 0.001;
            const double t = span > 0.0 ? (1.0 - last) / span : 1.0;
            auto end = light;
            end.tween(dark, (juce::uint32) juce::jlimit(0, 255, (int) (256.0 * juce::jlimit(0.0, 1.0, t))));
            barStops.push_back({ 1.0, end });
        }
    }
    if (barStops.empty())
        barStops.push_back({ 0.0, dark });

    // As a gradient's table reads them: from the first stop's colour at the left end, each stop reached at
    // its position.
    size_t next = 1;
    for (int x = 0; x < w; ++x)
    {
        const double t = (double) x / (double) w;
        while (next < barStops.size() && barStops[next].position <= t)
            ++next;
        if (next >= barStops.size())
        {
            barColumns[(size_t) x] = barStops.back().colour;
            continue;
        }
        const double from = next == 1 ? 0.0 : barStops[next - 1].position, to = barStops[next].position;
        auto c = barStops[next - 1].colour;
        const double f = to > from ? (t - from) / (to - from) : 1.0;
        c.tween(barStops[next].colour, (juce::uint32) juce::jlimit(0, 255, (int) (256.0 * f)));
        barColumns[(size_t) x] = c;
    }
    DeckViewRaster::fillColumns(image, barColumns.data());
}

//==== Envelope and marks =================================================================================
void TT_LinearWaveDisplay::buildWaveGraphic()
{
    auto& image = getBackImage();
    if (! image.isValid() || image.getWidth() == 0 || image.getHeight() == 0)
        return;
    const int w = image.getWidth(), h = image.getHeight();
    const auto fw = (float) w, fh = (float) h;
    waveColour = findColour(StyleSheet::raisedColorId);

    const auto& overview = turntable->getOverview();
    const int n = overview.size();
    if (n < 1)
        return;
    if ((int) tops.size() < w + 1)
        sizeBuffers(w);

    // The envelope's top at each column edge: point i at x = i * w / n, from the last point down to the
    // right end's bottom.
    const auto valueAt = [&overview](int i) { return finiteOr0(overview.getUnchecked(i)); };
    const float sx = fw / (float) n;
    const float lastX = (float) (n - 1) * sx;
    for (int x = 0; x <= w; ++x)
    {
        const float fx = (float) x;
        if (fx <= lastX)
        {
            const float u = fx / sx;
            const int i = juce::jmin(n - 1, (int) u);
            const float f = u - (float) i;
            const float a = fh - valueAt(i) * fh, b = fh - valueAt(juce::jmin(n - 1, i + 1)) * fh;
            tops[(size_t) x] = a + (b - a) * f;
        }
        else
        {
            const float f = (fx - lastX) / juce::jmax(1.0e-6f, fw - lastX);
            const float a = fh - valueAt(n - 1) * fh;
            tops[(size_t) x] = a + (fh - a) * f;
        }
    }

    // The fill's colour follows the loudness, a stop at every second point, and darkens towards both ends.
    waveStops.clear();
    for (int i = 0; i < n; i += 2)
    {
        const float v = valueAt(i);
        const float edge = 1.0f - juce::jmin(1.0f, 2.0f * std::abs((float) i - (float) n / 2.0f) / (float) n);
        waveStops.push_back(Paint::of(waveColour.withSaturation(juce::jlimit(0.0f, 1.0f, 0.3f + 0.2f * v))
                                          .withBrightness(juce::jlimit(0.0f, 1.0f, 0.05f + 0.5f * v))
                                          .withRotatedHue((1.0f - v) * 0.1f)
                                          .withMultipliedBrightness(edge)));
    }
    const float last = valueAt(n - 1);
    const auto almond = Paint::of(
        juce::Colours::blanchedalmond.withAlpha(0.8f).withMultipliedBrightness(0.5f + 0.5f * last));
    const Paint clear;
    const float stopsPerUnit = (float) n / 2.0f;
    for (int x = 0; x < w; ++x)
    {
        const float t = (float) x / fw;
        const float s = t * stopsPerUnit;
        const int j = juce::jmin((int) waveStops.size() - 1, (int) s);
        const int k = juce::jmin((int) waveStops.size() - 1, j + 1);
        waveColumns[(size_t) x] = Paint::between(waveStops[(size_t) j], waveStops[(size_t) k], s - (float) j);
        edgeColumns[(size_t) x] = t < 0.99f ? Paint::between(clear, almond, t / 0.99f)
                                            : Paint::between(almond, clear, (t - 0.99f) / 0.01f);
    }
    underTop.measure(tops.data(), w, h);
    DeckViewRaster::fillUnder(image, underTop, waveColumns.data(), nullptr);

    const auto a = waveColour.withBrightness(1.0f).withSaturation(0.6f).withAlpha(0.8f);
    const auto b = a.withRotatedHue(0.05f).withMultipliedBrightness(0.2f);
    const auto pa = Paint::of(a), pb = Paint::of(b);
    for (size_t i = 0; i < outlineRamp.size(); ++i)
        outlineRamp[i] = Paint::between(pa, pb, (float) i / 255.0f);
    const juce::Point<float> centre(fw / 2.0f, fh / 2.0f);
    DeckViewRaster::strokeAlong(image, tops.data(), 1.5f * rasterScale, outlineRamp.data(), centre,
                                centre.getDistanceFrom({ fw / 4.0f, fh }));

    // Left of the middle while the deck moves forward, right while it moves back; longer when faster.
    const float phi = barPhase(hostPosition());
    const float s = finiteOr0(readSpeed()) * 25.0f;
    const auto trail = Paint::of(
        juce::Colours::yellowgreen.withRotatedHue(s / 200.0f).withAlpha(0.4f).withRotatedHue(0.1f * phi));
    const float mid = fw / 2.0f, length = s * rasterScale;
    if (s > 0.001f)
        DeckViewRaster::fillSpan(image, mid - length, mid, 0, clear, mid - length, trail, mid);
    else if (s < -0.001f)
        DeckViewRaster::fillSpan(image, mid, mid - length, 0, clear, mid - length, trail, mid);

    DeckViewRaster::fillUnder(image, underTop, edgeColumns.data(), nullptr);
    paintSliceRegion(image, w, readZoom());
}

// From where the slice started, one slice length wide.
void TT_LinearWaveDisplay::paintSliceRegion(juce::Image& image, int w, float z)
{
    if (hostSampleRate() == 0.0)
        return;
    const auto position = hostPosition();
    const double internalRate = sharedData->getInternalSampleRate();
    double measure = 44100.0;
    if (internalRate != 0.0 && position.hasValue() && position->getTimeSignature().hasValue())
    {
        const auto tempo = position->getBpm();
        const double beat = tempo.hasValue() ? 60.0 / *tempo : 0.5;
        measure = beat * clampedNumerator(*position) * internalRate;
    }
    const double span = (double) z * measure;
    if (! (turntable->getInsetLength() > 0.0) || ! (span > 0.0) || ! std::isfinite(span))
        return;
    const double fw = (double) w;
    const double left = fw / 2.0 - fw * turntable->getInsetPosition() / span;
    const double width = (double) turntable->param(Turntable::sliceLengthParam).getParamValue() * fw / (double) z;
    if (! std::isfinite(left) || ! std::isfinite(width))
        return;
    const auto accent = Paint::of(findColour(StyleSheet::accentColorId).withAlpha(0.35f));
    DeckViewRaster::fillSpan(image, (float) left, (float) (left + width), juce::roundToInt(2.0f * rasterScale), accent,
                             0.0f, accent, 1.0f);
}
