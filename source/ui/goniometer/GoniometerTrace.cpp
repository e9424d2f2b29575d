/*
 * Each drawFrame() call turns the queued samples into one picture. The left queue's count decides
 * how many pairs are drawn. plotSamples() then sets the pixels, builds the path and updates the
 * loudness level, and drawFrame() uses that level to colour the stroke. The level, the drift
 * values and the grown buffers carry over from frame to frame.
 */
#include "ui/goniometer/GoniometerTrace.h"

#include <cmath>

namespace
{
// A single NaN would otherwise stay in the running level for good, since each new level is
// computed from the last.
float finiteOrZero(float v) noexcept { return std::isfinite(v) ? v : 0.0f; }

// Loudness of a sample pair, 0 (-100 dB or silence) to 1 (0 dB).
float loudnessOf(float l, float r) noexcept
{
    // Absolute values are averaged, so opposite phases do not cancel: 0.5 and -0.5 give 0.5.
    const auto a = std::abs(0.5f * l) + std::abs(0.5f * r);
    if (! (a > 0.0f))
        return 0.0f;
    // A pair at 0.1 lies at -20 dB and gives (-20 + 100) / 100 = 0.8.
    return juce::jlimit(0.0f, 1.0f, (std::max(20.0f * std::log10(a), -100.0f) + 100.0f) / 100.0f);
}
} // namespace

GoniometerTrace::GoniometerTrace(LockFreeQueue::Ptr left, LockFreeQueue::Ptr right)
    : queueL(std::move(left)), queueR(std::move(right)), bufL(initialBufferSize, 0.0f), bufR(initialBufferSize, 0.0f)
{}

void GoniometerTrace::readNewest(LockFreeQueue& queue, std::vector<float>& buffer)
{
    // With a buffer of 200 and 650 samples waiting, pieces of 200, 200 and 50 are dropped and the
    // newest 200 stay.
    const auto size = (int) buffer.size();
    // The surplus goes through the buffer in pieces it holds; the final read overwrites them.
    for (auto surplus = queue.getNumReady() - size; surplus > 0; surplus -= size)
        queue.readFrom(buffer.data(), std::min(surplus, size));
    queue.readFrom(buffer.data(), size);
}

void GoniometerTrace::stepDrift(juce::Random& random)
{
    // Each step lies within 0.01 either way, and the limit of 0.05 quarter turns keeps the echo
    // within 4.5 degrees.
    rotation = juce::jlimit(-0.05f, 0.05f, rotation + 0.01f - 0.02f * random.nextFloat());
    zoom = juce::jlimit(0.95f, 1.5f, zoom + 0.01f - 0.02f * random.nextFloat());
    persistence = juce::jlimit(0.5f, 0.99f, persistence + 0.05f - 0.1f * random.nextFloat());
}

bool GoniometerTrace::drawFrame(juce::Image& back, const juce::Image& front, bool onFirstBeat, juce::Colour base)
{
    if (queueL == nullptr || queueR == nullptr || ! back.isValid())
        return false;
    const auto n = queueL->getNumReady();
    if (n < minimumSamples)
        return false;

    // The buffers only grow, and always together, so both hold at least n samples.
    if (bufL.size() < (size_t) n)
    {
        bufL.resize((size_t) n, 0.0f);
        bufR.resize((size_t) n, 0.0f);
    }
    readNewest(*queueL, bufL);
    readNewest(*queueR, bufR);

    if (onFirstBeat)
        stepDrift(juce::Random::getSystemRandom());

    // The old content fades before the new points are set, so the points start at full strength.
    back.multiplyAllAlphas(persistence);
    plotSamples(back, n, base);
    lastSampleCount = n;

    const auto w = (float) back.getWidth(), h = (float) back.getHeight();
    // This needs the level plotSamples() has just updated: silence gives a dark grey, full
    // loudness a bright, saturated colour.
    const auto k =
        base.withRotatedHue(0.05f + 0.6f * level).withBrightness(0.25f + 0.75f * level).withSaturation(level);
    juce::ColourGradient stroke(k.withAlpha(0.5f), w / 2.0f, h / 2.0f, k.withRotatedHue(0.1f).withAlpha(0.1f), 0.0f,
                                0.0f, true);
    stroke.addColour(0.4 + 0.2 * (double) level, k.withRotatedHue(0.1f).withAlpha(0.3f));

    juce::Graphics g(back);
    g.setOpacity(0.7f);
    // The echo covers the plotted points but lies under the stroked path.
    if (front.isValid())
        g.drawImageTransformed(
            front, juce::AffineTransform::rotation(rotation * juce::MathConstants<float>::halfPi, w / 2.0f, h / 2.0f)
                       .scaled(zoom, zoom, w / 2.0f, h / 2.0f));
    g.setGradientFill(stroke);
    // The opacity is set again because setGradientFill() replaced the fill it applied to.
    g.setOpacity(0.7f);
    g.strokePath(trace, juce::PathStrokeType(2.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    return true;
}

void GoniometerTrace::plotSamples(juce::Image& back, int n, juce::Colour base)
{
    const auto w = back.getWidth(), h = back.getHeight();
    const auto centreX = w / 2, centreY = h / 2;
    juce::Image::BitmapData pixels(back, juce::Image::BitmapData::readWrite);
    trace.clear();
    for (int i = 0; i < n; ++i)
    {
        const auto l = finiteOrZero((size_t) i < bufL.size() ? bufL[(size_t) i] : 0.0f);
        const auto r = finiteOrZero((size_t) i < bufR.size() ? bufR[(size_t) i] : 0.0f);
        // Clamped before the conversion: a sample far past full scale must not overflow the int.
        const auto x = juce::jlimit(0, w - 1, centreX + (int) juce::jlimit(-1.0e6f, 1.0e6f, (float) w / 4.0f * l));
        const auto y = juce::jlimit(0, h - 1, centreY + (int) juce::jlimit(-1.0e6f, 1.0e6f, (float) h / 4.0f * r));
        if (i == 0)
            trace.startNewSubPath((float) x, (float) y);
        else
            trace.lineTo((float) x, (float) y);

        const auto v = loudnessOf(l, r);
        pixels.setPixelColour(x, y,
                              base.withRotatedHue(0.5f * v).withSaturation(0.4f + 0.6f * std::sqrt(v)).withAlpha(1.0f));
        // A slow running mean: after 250 pairs at full loudness, a level of 0 has risen to about
        // 0.63.
        level = 0.996f * level + 0.004f * v;
    }
}
