// The deck view's picture: background bars, envelope, marks, mirror, glow and frame.
#include "ui/turntable/TT_LinearWaveDisplay.h"

#include "framework/shared/MySharedData.h"
#include "turntable/deck/Turntable.h"
#include "ui/toolkit/PanelBorder.h"

#include <cmath>

namespace
{
float finiteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

int clampedNumerator(const juce::AudioPlayHead::PositionInfo& position)
{
    return juce::jlimit(2, 20, position.getTimeSignature()->numerator);
}

// A gradient needs two stops to be drawn; one stop is a flat colour, none a transparent one.
void completeStops(juce::ColourGradient& gradient)
{
    if (gradient.getNumColours() == 0)
        gradient.addColour(0.0, juce::Colours::transparentBlack);
    if (gradient.getNumColours() == 1)
        gradient.addColour(1.0, gradient.getColour(0));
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

void TT_LinearWaveDisplay::paint(juce::Graphics& g)
{
    refreshColors();
    g.fillAll(findColour(StyleSheet::deepBackgroundColorId));

    if (turntable == nullptr || turntable->getPlayHead() == nullptr)
    {
        g.setColour(juce::Colours::orangered);
        g.drawText("Play-head not set by host. Please restart plugin", getLocalBounds(), juce::Justification::centred);
        return;
    }

    const float z = readZoom();
    auto& back = getBackImage();
    if (getWidth() == 0 || ! (z > 0.0f) || back.getWidth() == 0)
        return;

    buildMetersGraphic();
    turntable->updateArray(back.getWidth(), z);
    buildWaveGraphic();
    {
        // The frame, glow and border are drawn unmirrored.
        juce::Graphics::ScopedSaveState unmirrored(g);
        drawMirrored(g, back);
    }
    backImageIndex = ! backImageIndex;

    paintGlow(g);
    PanelBorder::paint(g, *this);
    // Last, so that the border does not hide it.
    if (isDragHovering)
    {
        g.setColour(juce::Colours::goldenrod);
        g.drawRect(getLocalBounds(), 2);
    }
}

// The top (or left) half shows the image, the other half its mirror, so the envelope grows both ways from
// the middle line.
void TT_LinearWaveDisplay::drawMirrored(juce::Graphics& g, const juce::Image& image)
{
    const int w = getWidth(), h = getHeight();
    const auto placement = juce::RectanglePlacement::stretchToFit;
    const juce::Rectangle<float> half = w > h ? juce::Rectangle<float>(0.0f, 0.0f, (float) w, (float) (h / 2))
                                              : juce::Rectangle<float>(0.0f, 0.0f, (float) (w / 2), (float) h);
    g.drawImage(image, half, placement);
    if (w > h)
        g.addTransform(juce::AffineTransform::verticalFlip((float) h));
    else
        g.addTransform(
            juce::AffineTransform::rotation(juce::MathConstants<float>::pi, (float) w / 2.0f, (float) h / 2.0f));
    g.drawImage(image, half, placement);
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

void TT_LinearWaveDisplay::paintGlow(juce::Graphics& g)
{
    const auto c = findColour(StyleSheet::raisedColorId).interpolatedWith(juce::Colours::white, 0.33f);
    const auto p = glowCentre();
    const float big = 0.9f * (float) juce::jmax(getWidth() / 2, getHeight() / 2);
    if (! std::isfinite(p.x) || ! std::isfinite(p.y))
        return;
    juce::ColourGradient glow(c.withAlpha(0.05f), p, c.withAlpha(0.05f).withBrightness(0.0f).withRotatedHue(0.2f),
                              p + juce::Point<float>(big, big), true);
    glow.addColour(0.4, c.withAlpha(0.0f).withRotatedHue(0.1f));
    glow.addColour(0.6, c.withAlpha(0.0f).withRotatedHue(0.15f));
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
    const float z = readZoom();
    const float phi = barPhase(hostPosition());
    const auto deep = findColour(StyleSheet::deepBackgroundColorId);
    const auto light = deep.withBrightness(0.15f), dark = deep.withBrightness(0.05f);

    // Each bar line is a light edge fading to dark just before the next one. A gradient stretches its first
    // and last stops to the ends, which would fade up into the first bar line: the left end stays dark (no
    // edge at the border) and the right end carries on the last bar's fade.
    juce::ColourGradient bars(dark, 0.0f, 0.0f, dark, (float) w, 0.0f, false);
    bars.clearColours();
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
                        bars.addColour(0.0, dark);
                }
                const double before = juce::jlimit(0.0, 1.0, p - 0.001);
                if (before > 0.0)
                    bars.addColour(before, dark);
                bars.addColour(p, light);
                last = p;
            }
        }
        if (last > 0.0)
        {
            const double span = stepP - 0.001;
            const double t = span > 0.0 ? (1.0 - last) / span : 1.0;
            bars.addColour(1.0, light.interpolatedWith(dark, (float) juce::jlimit(0.0, 1.0, t)));
        }
    }
    if (bars.getNumColours() == 0)
        bars.addColour(0.0, dark);
    completeStops(bars);

    juce::Graphics g(image);
    g.setGradientFill(bars);
    g.fillAll();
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
    waveGradient = juce::ColourGradient(waveColour, 0.0f, fh / 2.0f, waveColour, fw, fh / 2.0f, false);
    waveGradient.clearColours();
    wavePath.clear();
    wavePath.startNewSubPath(0.0f, fh);

    const auto& overview = turntable->getOverview();
    const int n = overview.size();
    if (n < 1)
        return;
    for (int i = 0; i < n; ++i)
    {
        const float v = overview.getUnchecked(i);
        if (! std::isfinite(v))
            continue;
        if (i % 2 == 0)
        {
            const float edge = 1.0f - juce::jmin(1.0f, 2.0f * std::abs((float) i - (float) n / 2.0f) / (float) n);
            const auto stop = waveColour.withSaturation(juce::jlimit(0.0f, 1.0f, 0.3f + 0.2f * v))
                                  .withBrightness(juce::jlimit(0.0f, 1.0f, 0.05f + 0.5f * v))
                                  .withRotatedHue((1.0f - v) * 0.1f)
                                  .withMultipliedBrightness(edge);
            waveGradient.addColour(juce::jmin((double) i / (double) n, 1.0), stop);
        }
        wavePath.lineTo((float) i, fh - v * fh);
    }
    wavePath.lineTo(fw, fh);
    wavePath.applyTransform(juce::AffineTransform::scale(fw / (float) n, 1.0f));
    if (wavePath.isEmpty() || ! (wavePath.getLength() > 0.0f))
        return;
    completeStops(waveGradient);

    juce::Graphics g(image);
    g.setGradientFill(waveGradient);
    g.fillPath(wavePath);

    const auto a = waveColour.withBrightness(1.0f).withSaturation(0.6f).withAlpha(0.8f);
    const auto b = a.withRotatedHue(0.05f).withMultipliedBrightness(0.2f);
    g.setGradientFill(juce::ColourGradient(a, fw / 2.0f, fh / 2.0f, b, fw / 4.0f, fh, true));
    g.strokePath(wavePath, juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    // Left of the middle while the deck moves forward, right while it moves back; longer when faster.
    const float phi = barPhase(hostPosition());
    const float s = finiteOr0(readSpeed()) * 25.0f;
    const auto trail = juce::Colours::yellowgreen.withRotatedHue(s / 200.0f).withAlpha(0.4f).withRotatedHue(0.1f * phi);
    const float mid = fw / 2.0f;
    if (s > 0.001f)
    {
        g.setGradientFill(
            juce::ColourGradient(juce::Colours::transparentBlack, mid - s, 0.0f, trail, mid, 0.0f, false));
        g.fillRect(juce::Rectangle<float>(mid - s, 0.0f, s, fh));
    }
    else if (s < -0.001f)
    {
        g.setGradientFill(
            juce::ColourGradient(juce::Colours::transparentBlack, mid - s, 0.0f, trail, mid, 0.0f, false));
        g.fillRect(juce::Rectangle<float>(mid, 0.0f, -s, fh));
    }

    juce::ColourGradient edge(juce::Colours::transparentBlack, 0.0f, 0.0f, juce::Colours::transparentBlack, fw, 0.0f,
                              false);
    const float last = finiteOr0(overview.getUnchecked(n - 1));
    edge.addColour(0.99, juce::Colours::blanchedalmond.withAlpha(0.8f).withMultipliedBrightness(0.5f + 0.5f * last));
    g.setGradientFill(edge);
    g.fillPath(wavePath);

    paintSliceRegion(g, w, h, readZoom());
}

// From where the slice started, one slice length wide.
void TT_LinearWaveDisplay::paintSliceRegion(juce::Graphics& g, int w, int h, float z)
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
    g.setColour(findColour(StyleSheet::accentColorId).withAlpha(0.35f));
    g.fillRect(juce::Rectangle<double>(left, 2.0, width, (double) h).toFloat());
}
