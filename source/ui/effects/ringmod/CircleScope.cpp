/*
 * Paints a feedback picture: each frame takes the image of the frame before, turned, zoomed and
 * faded, and strokes the newest output samples over it. paint() runs the steps in a fixed order,
 * first the random drift, then the sample read, then renderFrame(), and swaps the two images
 * afterwards. The angle, the last point and the warp carry over between frames, so one trace goes
 * on from the other. describeFrame() decides from the queue and the count of silent frames whether
 * the picture still changes.
 */
#include "ui/effects/ringmod/CircleScope.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

CircleScope::CircleScope(InternalPlugin* p) : processor(p)
{
    setOpaque(true);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

CircleScope::~CircleScope() = default;

void CircleScope::resized()
{
    // Smaller sizes keep the images there are. Otherwise both are replaced by blank ones, which
    // ends the trails; above 1280 by 720 they stop growing and paint() stretches them.
    const int w = getWidth(), h = getHeight();
    if (w < 41 || h < 11)
        return;
    for (auto& image : images)
        image = juce::Image(juce::Image::ARGB, juce::jmin(w, 1280), juce::jmin(h, 720), true);
}

void CircleScope::driftCentre()
{
    // Each frame moves the centre by at most 0.01 either way, within a tenth of the height around
    // the middle.
    drift.centreX = juce::jlimit(0.45f, 0.55f, drift.centreX + 0.02f * (random.nextFloat() - 0.5f));
    drift.centreY = juce::jlimit(0.45f, 0.55f, drift.centreY + 0.02f * (random.nextFloat() - 0.5f));
}

void CircleScope::driftShape()
{
    auto& head = sharedData->getPlayHead();
    const auto position = head.getPosition();
    // A host that reports no position counts as stopped, so the look then drifts on each frame.
    const bool playing = position.hasValue() && position->getIsPlaying();
    if (playing && head.getCurrentBeat() != 1)
        return;
    // The upper limit of 0.9 makes every trail die out; a fade of 1 would keep it for good.
    drift.fade = juce::jlimit(0.6f, 0.9f, drift.fade + 0.01f * (0.5f - random.nextFloat()));
    drift.hue = juce::jlimit(-0.025f, 0.025f, drift.hue + 0.015f * (0.5f - random.nextFloat()));
    // Leans upwards: a step lies between -0.0375 and +0.0625, so the colour tends towards full
    // saturation.
    drift.saturation = juce::jlimit(0.0f, 1.0f, drift.saturation + 0.1f * (0.625f - random.nextFloat()));
    drift.zoom = juce::jlimit(-0.02f, 0.1f, drift.zoom + 0.005f - 0.01f * random.nextFloat());
    drift.rotation = juce::jlimit(-0.04f, 0.04f, drift.rotation + 0.005f - 0.01f * random.nextFloat());
}

void CircleScope::stepAngle()
{
    const float next = drift.angleStep + 0.005f - 0.001f * random.nextFloat();
    // A step that all but stops the spin is kicked away from zero.
    if (std::abs(next) <= 0.0001f)
        drift.angleStep = -10.0f * next;
    else
        drift.angleStep = juce::jlimit(-0.05f, 0.05f, next);
}

// Takes at most maxSamples from the queue and leaves the rest for later frames. Gives 0 without a
// processor or a queue, which paint() counts as a frame without samples.
int CircleScope::readSamples()
{
    if (processor == nullptr)
        return 0;
    auto queue = processor->getOutputNode().getLockFreeQueue(0);
    if (queue == nullptr)
        return 0;
    const int n = juce::jmin(queue->getNumReady(), maxSamples);
    if (n > 0)
        queue->readFrom(samples.data(), n);
    return n;
}

// Turns the samples into radii around a spinning angle, with the height as measure for both axes,
// so the figure sits in the square at the image's left. At a height of 300 a sample of 1 lies 60
// px from (150, 150). With 512 samples and a step of 0.05 radians one trace makes about four
// turns. n must be above 0, as it is the divisor below.
juce::Path CircleScope::buildTrace(int n, float height)
{
    juce::Path path;
    const float radius = height / 5.0f, centre = height / 2.0f;
    path.startNewSubPath(lastPoint.transformedBy(warp));
    for (int k = 0; k < n; ++k)
    {
        angle += drift.angleStep;
        // A NaN or an infinity would spoil the path and, through lastPoint, the start of the next
        // one, so it is drawn as 0.
        const float s = std::isfinite(samples[(size_t) k]) ? samples[(size_t) k] : 0.0f;
        const juce::Point<float> p(centre + radius * s * std::cos(angle), centre + radius * s * std::sin(angle));
        // The trace bends from the warped shape at its start to the plain one at its end.
        const auto q = p + (p.transformedBy(warp) - p) * (1.0f - (float) k / (float) n);
        // The bent point is kept, not the plain one, so that the next trace starts from where this
        // one was drawn.
        path.lineTo(q);
        lastPoint = q;
    }
    return path;
}

// target and previous must be different images, since target is cleared before previous is drawn
// into it. The trace is built before warp is replaced, so it bends by the warp of the frame
// before.
void CircleScope::renderFrame(juce::Image& target, const juce::Image& previous)
{
    const float w = (float) target.getWidth(), h = (float) target.getHeight();
    const int n = samplesRead;
    juce::Path trace;
    tracedLastFrame = n >= minTraceSamples;
    if (tracedLastFrame)
        trace = buildTrace(n, h);

    // Each frame is the previous one faded: the older image is dropped rather than kept under it, which
    // would lay every trail back at full strength for ever.
    target.clear(target.getBounds());
    const float cx = drift.centreX * h, cy = drift.centreY * h;
    // Turns and zooms about the same drifting point. At the limits that is 0.04 * pi / 2, about
    // 3.6 degrees, and a tenth in size per frame.
    warp = juce::AffineTransform::rotation(drift.rotation * juce::MathConstants<float>::halfPi, cx, cy)
               .scaled(1.0f + drift.zoom, 1.0f + drift.zoom, cx, cy);
    juce::Graphics g(target);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.setOpacity(drift.fade);
    g.drawImageTransformed(previous, warp);
    g.setOpacity(1.0f);

    // A trace without width or height, such as a single repeated point, is not stroked.
    if (! trace.isEmpty() && ! trace.getBounds().isEmpty())
    {
        juce::Path::Iterator it(trace);
        // The first element is the start of the sub-path, so x1 and y1 hold the trace's first
        // point.
        it.next();
        const juce::Point<float> first(it.x1, it.y1);
        g.setGradientFill(
            juce::ColourGradient(traceColour.withMultipliedAlpha(drift.fade), first, traceColour, lastPoint, true));
        g.strokePath(trace, juce::PathStrokeType(1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setGradientFill(juce::ColourGradient(juce::Colours::transparentBlack, w / 2.0f, h / 2.0f,
                                               traceColour.withRotatedHue(0.2f), w / 4.0f, h / 4.0f, true));
        g.strokePath(trace, juce::PathStrokeType(1.2f));
    }
}

void CircleScope::describeFrame(FrameSignature& frame)
{
    bool waiting = false;
    if (processor != nullptr)
        if (auto queue = processor->getOutputNode().getLockFreeQueue(0))
            waiting = queue->getNumReady() > 0;
    // The paint count differs after each paint, so adding it marks the frame as changed. After 64
    // frames without samples even the slowest fade leaves 0.9^64, about 0.1 percent, so the count
    // is left out and the picture can rest until samples wait again.
    if (waiting || framesWithoutSamples < framesToFade)
        frame.add(framesPainted);
}

void CircleScope::paint(juce::Graphics& g)
{
    ++framesPainted;
    driftCentre();
    driftShape();
    // The hue turns a little further each frame, while the saturation is set outright from the
    // drift.
    traceColour = traceColour.withRotatedHue(drift.hue / 2.0f).withSaturation(drift.saturation).withAlpha(1.0f);
    stepAngle();
    samplesRead = readSamples();
    framesWithoutSamples = samplesRead > 0 ? 0 : framesWithoutSamples + 1;

    auto& target = images[flip ? 1 : 0];
    const auto& previous = images[flip ? 0 : 1];
    if (target.isValid() && previous.isValid())
    {
        renderFrame(target, previous);
        // Swapped only after a rendered frame, so getLastFrame() gives the image just drawn and
        // the next frame reads it as previous.
        flip = ! flip;
        g.drawImage(target, getLocalBounds().toFloat());
    }
    else
    {
        g.fillAll(juce::Colours::black);
    }

    const float W = (float) getWidth(), H = (float) getHeight();
    const auto edge = findColour(StyleSheet::deepBackgroundColorId);
    // A vignette around the trace's centre, which lies H / 2 from the left: for 600 by 200 it
    // starts clear at (100, 100) and reaches a third of full strength 500 px away.
    g.setGradientFill(
        juce::ColourGradient(edge.withAlpha(0.0f), H / 2.0f, H / 2.0f, edge.withAlpha(0.33f), W, H / 2.0f, true));
    g.fillAll();
}
