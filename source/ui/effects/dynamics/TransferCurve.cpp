/*
 * Plots a compressor's static curve with its live level pairs, and turns drags into threshold and
 * ratio changes. Both axes share one scale on which proportion 0 is 0 dB and 1 is minDb; the x
 * conversions flip it, the y conversions use it directly. Each paint moves equally many values
 * from the processor's two queues into the rings, draws them from levelReadIndex on, and only then
 * advances that index. New dots go into one image while the other is shown, and the two change
 * places at the end of the paint.
 */
#include "ui/effects/dynamics/TransferCurve.h"

#include "effects/dynamics/Compressor.h"

#include <cmath>

// The view keeps this raw pointer and uses it unchecked in painting and mouse handling, so the
// processor has to outlive that use.
TransferCurve* CompressorProcessor::createGraph() { return new TransferCurve(this); }

namespace
{
using P = CompressorProcessor;
// Lies below the default floor of -60 dB, so silence is clamped to the bottom left of the scale.
constexpr float silenceDb = -100.0f;

float toDb(float v) { return v > 0.0f ? juce::jmax(20.0f * std::log10(v), silenceDb) : silenceDb; }

juce::Image blankImage(int w, int h)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    return image;
}

juce::Image rescaled(const juce::Image& image, int w, int h)
{
    // Rescaling keeps the fading trail across a resize; a null result is replaced by a blank image
    // because painting needs valid pixels.
    auto copy = image.rescaled(w, h, juce::Graphics::lowResamplingQuality);
    if (! copy.isValid())
        copy = blankImage(w, h);
    return copy;
}
} // namespace

TransferCurve::TransferCurve(CompressorProcessor* p)
    : processor(p), imageA(blankImage(400, 400)), imageB(blankImage(400, 400))
{
    // The arrays get their full length here: readPairs() writes into the rings through raw
    // pointers and drawPairs() reads them unchecked, so neither can grow them.
    inputLevels.insertMultiple(0, 0.0f, ringSize);
    outputLevels.insertMultiple(0, 0.0f, ringSize);
    inputHeat.insertMultiple(0, 0.0f, heatBands);
    outputHeat.insertMultiple(0, 0.0f, heatBands);
    // A queue never holds more than its capacity, whatever is waiting beyond the ring is dropped through here.
    discard.resize(1000);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

TransferCurve::~TransferCurve() = default;

//==== Level scale ====================================================================================
float TransferCurve::get_dB_for_prop(float p) const
{
    p = juce::jlimit(0.0f, 1.0f, p);
    // With the default skew of 1.5, halfway is -60 * 0.5^1.5, about -21 dB: the loudest 21 dB take
    // as much room as the 39 dB below them.
    return dbSkew == 1.0f ? minDb * p : minDb * std::pow(p, dbSkew);
}

float TransferCurve::get_prop_for_db(float dB) const
{
    // Inverse of get_dB_for_prop(): -30 dB gives 0.5^(1/1.5), about 0.63. Clamping comes first
    // because a level above 0 dB would make the ratio negative, and pow() of that with a
    // fractional exponent is NaN.
    const float p = juce::jlimit(0.0f, 1.0f, juce::jmin(juce::jmax(dB, minDb), 0.0f) / minDb);
    return dbSkew == 1.0f ? p : std::pow(p, 1.0f / dbSkew);
}

float TransferCurve::get_dB_for_X(float x) const
{
    return get_dB_for_prop(1.0f - x / (float) juce::jmax(1, getWidth()));
}

float TransferCurve::get_X_for_db(float dB) const { return (1.0f - get_prop_for_db(dB)) * (float) getWidth(); }

float TransferCurve::get_dB_for_Y(float y) const { return get_dB_for_prop(y / (float) juce::jmax(1, getHeight())); }

float TransferCurve::get_Y_for_db(float dB) const { return get_prop_for_db(dB) * (float) getHeight(); }

juce::Point<float> TransferCurve::getMarkerPosition() const
{
    return { markerX * (float) getWidth(), markerY * (float) getHeight() };
}

float TransferCurve::paramDb(int index) const
{
    auto* p = processor->getMidiParam(index);
    return p != nullptr ? p->getParamValue() : 0.0f;
}

//==== Curve ==========================================================================================
void TransferCurve::refreshCurve()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    curvePath.clear();
    // The two lone points draw nothing; they stretch the path's bounds over the whole component.
    // The curve itself starts at the third point.
    curvePath.startNewSubPath(0.0f, 0.0f);
    curvePath.startNewSubPath(w, h);
    curvePath.startNewSubPath(0.0f, h);
    for (int x = 0; (float) x < w; ++x)
    {
        const float in = get_dB_for_X((float) x);
        const float level = in > silenceDb ? std::pow(10.0f, 0.05f * in) : 0.0f;
        // The gain target is a reduction in dB, hence the minus: an input of -10 dB with a target
        // of 6 is plotted at -16 dB.
        const float out = in - processor->getGainTargetFor(level);
        curvePath.lineTo((float) x, get_Y_for_db(out));
    }
}

//==== Painting =======================================================================================
void TransferCurve::readPairs(LockFreeQueue* in, LockFreeQueue* out, int n)
{
    // With 700 values waiting, 188 are thrown away and the newest 512 fill the ring exactly once.
    const int surplus = juce::jmax(0, n - ringSize);
    const int keep = n - surplus;
    const auto read = [&](LockFreeQueue& queue, juce::Array<float>& ring) {
        // Exactly n from each queue: a value one queue holds beyond the other waits for its partner.
        for (int left = surplus; left > 0;)
        {
            const int m = juce::jmin(left, (int) discard.size());
            queue.readFrom(discard.data(), m);
            left -= m;
        }
        // The write may wrap: with levelReadIndex at 500 and 20 values to keep, 12 go to the end
        // of the ring and 8 to its start.
        const int first = juce::jmin(keep, ringSize - levelReadIndex);
        queue.readFrom(ring.getRawDataPointer() + levelReadIndex, first);
        if (keep > first)
            queue.readFrom(ring.getRawDataPointer(), keep - first);
    };
    if (n > 0 && in != nullptr && out != nullptr)
    {
        read(*in, inputLevels);
        read(*out, outputLevels);
    }
}

void TransferCurve::drawPairs(juce::Graphics& work, int n, float thresholdY, juce::Colour c5)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    for (int i = 0; i < n; ++i)
    {
        // Heat decays once per pair, not per paint: a batch of 20 pairs takes an untouched band
        // down to 0.97^20, about 0.54.
        for (auto* heat : { &inputHeat, &outputHeat })
            juce::FloatVectorOperations::multiply(heat->getRawDataPointer(), 0.97f, heat->size());

        const int k = (levelReadIndex + i) % ringSize;
        const float pa = get_prop_for_db(toDb(inputLevels.getUnchecked(k)));
        const float pb = get_prop_for_db(toDb(outputLevels.getUnchecked(k)));
        // The proportion is within 0 to 1, so the band is within 0 to 59: silence heats band 0 and
        // 0 dB heats band 59.
        inputHeat.set((int) (59.0f * (1.0f - pa)), 1.0f);
        outputHeat.set((int) (59.0f * (1.0f - pb)), 1.0f);

        // One pair alone counts as the newest of its batch.
        const float ramp = n > 1 ? (float) i / (float) (n - 1) : 1.0f;
        // Opacity rises slightly through a batch, from 0.297 for the oldest dot to 0.33 for the
        // newest.
        lastDotAlpha = (0.9f + 0.1f * ramp) * 0.33f;
        work.setColour(c5.withAlpha(lastDotAlpha).withRotatedHue(0.03f * std::abs(pb * h - thresholdY) / 40.0f));
        work.fillEllipse((1.0f - pa) * w - 2.0f, pb * h - 2.0f, 4.0f, 4.0f);

        // Overwritten by each pair, so the newest one remains and the marker keeps its place when
        // later paints bring none.
        markerX = 1.0f - pa;
        markerY = pb;
    }
}

void TransferCurve::drawHeatStrips(juce::Graphics& work, juce::Colour c5)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    for (auto [gradient, heat] :
         { std::pair(&inputHeatGradient, &inputHeat), std::pair(&outputHeatGradient, &outputHeat) })
    {
        // The gradient has one stop more than there are bands, the end stop at 1.0, which
        // therefore gets zero heat and turns transparent.
        for (int k = 0; k < gradient->getNumColours(); ++k)
        {
            const float v = k < heat->size() ? heat->getUnchecked(k) : 0.0f;
            gradient->setColour(k, c5.withAlpha(v).withRotatedHue(0.2f * v));
        }
    }
    work.setGradientFill(inputHeatGradient);
    work.fillRect(0.0f, 0.0f, 4.0f, h);
    work.setGradientFill(outputHeatGradient);
    work.fillRect(w - 4.0f, 0.0f, 4.0f, h);
}

void TransferCurve::drawMarker(juce::Graphics& g, juce::Colour c5) const
{
    const auto h = (float) getHeight();
    const auto at = getMarkerPosition();
    const auto dot = juce::Rectangle<float>(7.0f, 7.0f).withCentre(at);
    g.setColour(c5.withAlpha(0.5f).withRotatedHue(0.1f * markerX));
    g.fillEllipse(dot);
    g.setColour(c5.withAlpha(1.0f).withRotatedHue(0.12f * markerX));
    g.drawEllipse(dot, 1.0f);
    // From the unity line down (or up) to the output level: the newest pair's gain change.
    g.drawLine(at.x, (1.0f - markerX) * h, at.x, at.y, 2.0f);
}

void TransferCurve::describeFrame(FrameSignature& frame)
{
    frame.add(minDb).add(dbSkew);
    frame.add(paramDb(P::thresholdIndex)).add(markerX).add(markerY);
    // The curve, from a handful of its levels.
    for (float db = -60.0f; db <= 0.0f; db += 7.5f)
        frame.add(processor->getGainTargetFor(std::pow(10.0f, 0.05f * db)));
    const LockFreeQueue::Ptr inQueue = processor->curveInputQueue;
    // framesPainted grows with each paint, so adding it makes the signature differ from the last
    // one and keeps the view repainting while pairs wait or the trail fades. After 64 empty paints
    // a dot is down to 0.9^64, about a thousandth of its opacity.
    if ((inQueue != nullptr && inQueue->getNumReady() > 0) || framesWithoutPairs < framesToFade)
        frame.add(framesPainted);
}

void TransferCurve::paint(juce::Graphics& g)
{
    ++framesPainted;
    const auto w = (float) getWidth(), h = (float) getHeight();
    refreshColors();
    refreshCurve();
    const auto colour = [this](int id) { return StyleSheet::paletteColour(*this, id, juce::Colours::grey); };
    const auto c5 = colour(StyleSheet::accentColorId);
    const auto raised = colour(StyleSheet::raisedColorId);

    g.fillAll(colour(StyleSheet::deepBackgroundColorId).withAlpha(0.66f));

    // The compression zone, below the unity line, shaded across the diagonal.
    {
        juce::ColourGradient zone(raised.withAlpha(0.15f), w / 2.0f, h / 2.0f, raised.withAlpha(0.0f),
                                  w / 2.0f + 0.05f * h, h / 2.0f + 0.05f * w, false);
        juce::Path triangle;
        triangle.addTriangle(0.0f, h, w, 0.0f, w, h);
        g.setGradientFill(zone);
        g.fillPath(triangle);
    }

    auto& display = imageFlip ? imageB : imageA;
    auto& work = imageFlip ? imageA : imageB;
    display.multiplyAllAlphas(0.9f);
    work.multiplyAllAlphas(0.9f);
    // Wipes what this image held two paints ago; the trail comes solely from the copy of the
    // displayed image below.
    work.clear(work.getBounds());
    juce::Graphics workGraphics(work);
    workGraphics.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // Each copy shrinks the trail by half a percent towards a point low in the middle, so old dots
    // drift there while they fade.
    workGraphics.drawImageTransformed(display, juce::AffineTransform::scale(0.995f, 0.995f, w / 2.0f, 0.9f * h));

    // Hold both queues for the read.
    const LockFreeQueue::Ptr inQueue = processor->curveInputQueue, outQueue = processor->curveOutputQueue;
    // The smaller count decides, so that input and output values stay paired; a missing queue
    // counts as no pairs.
    const int n = inQueue != nullptr && outQueue != nullptr
                      ? juce::jmax(0, juce::jmin(inQueue->getNumReady(), outQueue->getNumReady()))
                      : 0;
    readPairs(inQueue.get(), outQueue.get(), n);
    const int drawn = juce::jmin(n, ringSize);
    pairsInLastPaint = drawn;
    framesWithoutPairs = drawn > 0 ? 0 : framesWithoutPairs + 1;
    if (drawn == 0)
        lastDotAlpha = 0.0f;

    const float thresholdY = get_Y_for_db(paramDb(P::thresholdIndex));
    drawPairs(workGraphics, drawn, thresholdY, c5);
    drawHeatStrips(workGraphics, c5);

    g.setColour(raised);
    g.strokePath(curvePath, juce::PathStrokeType(1.75f));

    // Must follow drawPairs(), which reads from the old index. After a full ring of 512 the index
    // comes back to the same place.
    levelReadIndex = (levelReadIndex + drawn) % ringSize;

    // This image lacks the dots just drawn; they appear at the next paint, once the flip has made
    // the work image the displayed one.
    g.drawImage(display, juce::Rectangle<float>(0.0f, 0.0f, (float) (int) w, (float) (int) h));
    imageFlip = ! imageFlip;

    drawMarker(g, c5);

    g.setColour(raised.withAlpha(0.66f));
    g.drawLine(4.0f, thresholdY, w - 4.0f, thresholdY, 1.75f);
    paintInfo(g);
}

void TransferCurve::resized()
{
    const int w = getWidth(), h = getHeight();
    if (w < 30 || h < 30)
        return;
    // Both images have to match the component, because dots are placed in component pixels and the
    // displayed image is drawn over the same area.
    imageA = rescaled(imageA, w, h);
    imageB = rescaled(imageB, w, h);

    // Runs from the bottom edge to the top, so band 0, the quietest, lies at the bottom. The stops
    // made here are recoloured by drawHeatStrips(), which adds none.
    inputHeatGradient = juce::ColourGradient(juce::Colours::grey, 0.0f, (float) h, juce::Colours::grey, 0.0f, 0.0f,
                                             false);
    for (int k = 1; k < heatBands; ++k)
        inputHeatGradient.addColour((double) k / (double) heatBands, juce::Colours::green);
    outputHeatGradient = inputHeatGradient;
}

//==== Mouse ==========================================================================================
void TransferCurve::mouseDown(const juce::MouseEvent& e)
{
    // Both gestures open before the first value is written and close in mouseUp(), so one press
    // and its whole drag form a single gesture.
    if (auto* threshold = processor->getMidiParam(P::thresholdIndex))
        threshold->startGesture();
    if (auto* ratio = processor->getMidiParam(P::ratioIndex))
        ratio->startGesture();
    mouseDrag(e);
}

void TransferCurve::mouseDrag(const juce::MouseEvent& e)
{
    // Threshold takes a value in dB while Ratio below takes a proportion from 0 to 1. Both are
    // clamped, so dragging outside the component holds them at their ends.
    if (auto* threshold = processor->getMidiParam(P::thresholdIndex))
        threshold->setParamValue(get_dB_for_Y(e.position.y));
    if (auto* ratio = processor->getMidiParam(P::ratioIndex))
        ratio->updateValue(juce::jlimit(0.0f, 1.0f, e.position.x / (float) juce::jmax(1, getWidth())), true, 0.0);
}

void TransferCurve::mouseUp(const juce::MouseEvent&)
{
    if (auto* threshold = processor->getMidiParam(P::thresholdIndex))
        threshold->endGesture();
    if (auto* ratio = processor->getMidiParam(P::ratioIndex))
        ratio->endGesture();
}
