// What the curve view draws on each vertical blank: the trail of level pairs, the level bars, the curves and
// the nodes with their bend handles.
#include "ui/effects/dynamics/CurveGraph.h"

#include "effects/dynamics/LumetraAP.h"
#include "ui/toolkit/PaintShine.h"

#include <cmath>

namespace
{
// Node values are proportions of the 60 dB range: 0 gives -60 dB, 0.5 gives -30 dB and 1 gives 0
// dB.
float nodeDb(float v) { return 60.0f * v - 60.0f; }
// Turns a linear level into dB with a floor of -100: 0.5 gives about -6. Zero, negative, infinite
// and NaN input takes the floor directly, so the logarithm is never asked for them.
float levelDb(float level)
{
    return level > 0.0f && std::isfinite(level) ? juce::jmax(20.0f * std::log10(level), -100.0f) : -100.0f;
}
} // namespace

// Adds the state that paint() draws from, such as the pointer, the selection, the morph position
// and the node values. A new input to the drawing belongs here too, or a frame that differs only
// in that input looks the same as the one before.
void CurveGraph::describeFrame(FrameSignature& frame)
{
    frame.add(isEnabled()).add(hovering).add(hoverPosition.x).add(hoverPosition.y).add(isMouseButtonDown());
    frame.add(static_cast<const void*>(selected)).add(selectedBank).add(curvePath.isEmpty());
    if (processor == nullptr)
        return;
    frame.add((bool) processor->getPresetProperty("morphEnabled", false));
    auto& morph = *processor->getMidiParam(LumetraAP::morphIndex);
    frame.add(morph.isEnabled()).add(morph.getParamValueProp());
    if (auto* curve = shownCurve())
    {
        const juce::ScopedLock sl(curve->getLock());
        for (auto* n : curve->getNodes())
            frame.add(n->x).add(n->y).add(n->curve_x).add(n->curve_y);
    }
    auto inQueue = processor->curveInQueue;
    const bool waiting = inQueue != nullptr && inQueue->getNumReady() > 0;
    // framesPainted goes up with each enabled paint, so adding it makes the frame differ from the
    // last one while pairs wait or the trail still fades. After 64 paints without pairs the old
    // dots are down to 0.9^64, about 0.1 % of their alpha, and the counter is left out.
    if (waiting || framesWithoutPairs < framesToFade)
        frame.add(framesPainted);
}

void CurveGraph::paint(juce::Graphics& g)
{
    refreshColors();
    const float w = (float) getWidth(), h = (float) getHeight();
    if (w < 1.0f || h < 1.0f)
        return;
    const auto deep = findColour(StyleSheet::deepBackgroundColorId);
    const auto raised = findColour(StyleSheet::raisedColorId);
    g.setGradientFill(
        juce::ColourGradient(deep.withAlpha(0.85f), 0.2f * w, 0.0f, deep.withAlpha(0.55f), w, 0.0f, false));
    g.fillAll();

    if (curvePath.isEmpty())
        refreshCurve();

    // The region below the diagonal, where the output is lower than the input.
    g.setGradientFill(juce::ColourGradient(raised.withAlpha(0.25f), w / 2.0f, h / 2.0f, raised.withAlpha(0.0f),
                                           w / 2.0f + 0.05f * h, h / 2.0f + 0.05f * w, false));
    juce::Path below;
    below.addTriangle(0.0f, h, w, 0.0f, w, h);
    g.fillPath(below);

    if (! isEnabled())
        return;

    ++framesPainted;
    ++framesWithoutPairs;
    if (trail.isValid())
    {
        // The order matters: fading first leaves this frame's dots at full strength, and the bars
        // go on last so that they lie over dots at the edges.
        decayTrail();
        readPairs();
        paintLevelBars();
        g.drawImage(trail, getLocalBounds().toFloat());
    }

    if ((bool) processor->getPresetProperty("morphEnabled", false))
    {
        g.setColour(raised.withAlpha(0.33f));
        g.strokePath(otherBankPath, juce::PathStrokeType(1.5f));
    }
    g.setColour(raised);
    g.strokePath(curvePath, juce::PathStrokeType(1.85f));
    paintMorphPath(g);
    paintNodes(g);
    paintInfo(g);
    paintShine(g, this);
}

// Each frame keeps 90 % of the trail's alpha and shrinks the picture by 0.5 % towards a point at
// mid-width, 90 % of the way down. After ten frames a dot has about 35 % of its alpha and 95 % of
// its distance from that point.
void CurveGraph::decayTrail()
{
    const float w = (float) trail.getWidth(), h = (float) trail.getHeight();
    trail.multiplyAllAlphas(0.9f);
    // The image can't be source and target at once, and a plain juce::Image assignment would share
    // the same pixels. Without the clear that follows, the shrunken picture would blend over the
    // old one and the trail would not fade.
    const auto copy = trail.createCopy();
    trail.clear(trail.getBounds());
    juce::Graphics g(trail);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImageTransformed(copy, juce::AffineTransform::scale(0.995f, 0.995f, w / 2.0f, 0.9f * h));
}

// Alpha rises slightly from the oldest new dot to the newest: with n = 5 it is 0.27 at k = 0,
// 0.285 at k = 2 and 0.3 at k = 4. The early return also avoids dividing by n - 1 = 0.
float CurveGraph::dotAlpha(int k, int n) const noexcept
{
    // A single new pair has no spread to fade over: it is the newest dot.
    if (n <= 1)
        return 0.3f;
    return 0.3f * (0.9f + 0.1f * (float) k / (float) (n - 1));
}

// Moves the waiting pairs from the two queues into the rings, the histograms and the trail image.
// With either queue missing or empty nothing is consumed, and the count of frames without pairs
// goes on rising.
void CurveGraph::readPairs()
{
    auto inQueue = processor->curveInQueue;
    auto outQueue = processor->curveOutQueue;
    if (inQueue == nullptr || outQueue == nullptr)
        return;
    // Equal counts from both queues keep every input with the output written beside it.
    const int waiting = juce::jmin(inQueue->getNumReady(), outQueue->getNumReady());
    if (waiting <= 0)
        return;
    framesWithoutPairs = 0;
    // Sized for all waiting pairs, not just for what the ring holds, because the reads below take
    // the surplus out of the queues as well.
    pairScratchIn.resize((size_t) waiting);
    pairScratchOut.resize((size_t) waiting);
    inQueue->readFrom(pairScratchIn.data(), waiting);
    outQueue->readFrom(pairScratchOut.data(), waiting);
    // More than the ring holds: the oldest are dropped.
    const int n = juce::jmin(waiting, ringSize);
    // With 600 pairs waiting, n is 512 and skip is 88, so scratch entries 88 to 599 are kept.
    const int skip = waiting - n;

    juce::Graphics g(trail);
    const auto accent = findColour(StyleSheet::accentColorId);
    for (int k = 0; k < n; ++k)
    {
        const int index = (readPosition + k) % ringSize;
        inRing[(size_t) index] = pairScratchIn[(size_t) (skip + k)];
        outRing[(size_t) index] = pairScratchOut[(size_t) (skip + k)];

        // Every bin fades once per pair, not once per frame, so the bars' decay follows the rate
        // of the pairs: a bin that is not hit again halves after about 138 of them. The bin that
        // is hit is then set back to 1.
        for (auto* histogram : { &inHistogram, &outHistogram })
            for (auto& bin : *histogram)
                bin *= 0.995f;
        const float dIn = levelDb(inRing[(size_t) index]);
        const float dOut = levelDb(outRing[(size_t) index]);
        // levelPosition() counts down from 0 dB, hence the flip: 0 dB lands in bin 59 and -60 dB
        // in bin 0. The index relies on the position staying within 0 to 1.
        inHistogram[(size_t) (int) std::floor((1.0f - levelPosition(dIn)) * 59.0f)] = 1.0f;
        outHistogram[(size_t) (int) std::floor((1.0f - levelPosition(dOut)) * 59.0f)] = 1.0f;

        const float x = inputToX(dIn), y = outputToY(dOut);
        g.setColour(accent.withAlpha(dotAlpha(k, n)).withRotatedHue(0.05f * (x / 300.0f + y / 300.0f)));
        g.fillEllipse(x - 2.0f, y - 2.0f, 4.0f, 4.0f);
        newestDot = { x, y };
        ++pairsSeen;
    }
    // Despite its name this is the slot where the next batch of pairs is written.
    readPosition = (readPosition + n) % ringSize;
}

// Draws the two histograms as 4 px strips at the left (input) and right (output) edge of the trail
// image. Being part of that image, they fade and shrink with it on later frames and leave an
// afterglow.
void CurveGraph::paintLevelBars()
{
    // The bars' gradients are made by the first layout, which a view under 30 px never gets.
    if (inBarGradient.getNumColours() < 2 || outBarGradient.getNumColours() < 2)
        return;
    const auto accent = findColour(StyleSheet::accentColorId);
    const auto colourFor = [&](float bin) {
        return accent.withAlpha(juce::jlimit(0.0f, 1.0f, bin)).withRotatedHue(-0.1f * bin);
    };
    // Colour stop j shows bin j; a stop beyond the last bin becomes transparent.
    for (auto [gradient, histogram] :
         { std::pair { &inBarGradient, &inHistogram }, std::pair { &outBarGradient, &outHistogram } })
        for (int j = 0; j < gradient->getNumColours(); ++j)
            gradient->setColour(j, colourFor(j < histogramBins ? (*histogram)[(size_t) j] : 0.0f));

    const float w = (float) trail.getWidth(), h = (float) trail.getHeight();
    juce::Graphics g(trail);
    g.setGradientFill(inBarGradient);
    g.fillRect(0.0f, 0.0f, 4.0f, h);
    g.setGradientFill(outBarGradient);
    g.fillRect(w - 4.0f, 0.0f, 4.0f, h);
}

void CurveGraph::paintMorphPath(juce::Graphics& g)
{
    auto& morph = *processor->getMidiParam(LumetraAP::morphIndex);
    const float m = morph.getParamValueProp();
    // At 0 and 1 there is no blend to show. Returning here leaves morphPath as it was last built.
    if (! morph.isEnabled() || m <= 0.0f || m >= 1.0f)
        return;
    const int w = getWidth();
    morphPath.clear();
    // These two bare starting points draw nothing, but they stretch the path's bounds over the
    // whole view.
    morphPath.startNewSubPath(0.0f, 0.0f);
    morphPath.startNewSubPath((float) w, (float) getHeight());
    for (int c = 0; c < w; c += 2)
    {
        // Turns a column back into an input level by undoing the axis skew. In a 400 px view
        // column 200 gives -60 * 0.5^1.5, about -21.2 dB, or a linear level of about 0.087.
        const float d = minLevel * std::pow(juce::jlimit(0.0f, 1.0f, 1.0f - (float) c / (float) w), skew);
        const float level = d > -100.0f ? std::pow(10.0f, d / 20.0f) : 0.0f;
        // The gain is in dB, so adding it to the input level gives the output level.
        const float y = outputToY(d + processor->getGainTargetFor(level, m));
        if (c == 0)
            morphPath.startNewSubPath(0.0f, y);
        else
            morphPath.lineTo((float) c, y);
    }
    const auto raised = findColour(StyleSheet::raisedColorId);
    g.setColour(raised.withAlpha(0.5f).withMultipliedSaturation(0.5f));
    g.strokePath(morphPath, juce::PathStrokeType(1.25f));
}

// Draws each node and, for the segment under the pointer, its bend handle with lines to both ends.
// The selected node is only compared by address here, never read through that pointer.
void CurveGraph::paintNodes(juce::Graphics& g)
{
    auto* curve = shownCurve();
    if (curve == nullptr)
        return;
    const auto accent = findColour(StyleSheet::accentColorId);
    const auto text = findColour(StyleSheet::textColorId);
    const auto mouse = hoverPosition;
    const bool down = isMouseButtonDown();
    const bool over = hovering && mouse.y >= 0 && mouse.y <= getHeight() - 1;

    const juce::ScopedLock sl(curve->getLock());
    const auto& nodes = curve->getNodes();
    const int last = nodes.size() - 1;
    for (int i = 0; i <= last; ++i)
    {
        const auto& a = *nodes.getUnchecked(i);
        // The last node is paired with itself, which makes a segment of zero width that the hover
        // test can't match.
        const auto& b = *nodes.getUnchecked(juce::jmin(i + 1, last));
        const float xa = inputToX(nodeDb(a.x)), ya = outputToY(nodeDb(a.y));
        const float xb = inputToX(nodeDb(b.x)), yb = outputToY(nodeDb(b.y));

        const auto colour = &a == selected ? accent : text;
        g.setColour(colour);
        g.fillEllipse(xa - 3.0f, ya - 3.0f, 6.0f, 6.0f);
        g.setColour(colour.withAlpha(0.66f));
        g.drawEllipse(xa - 3.0f, ya - 3.0f, 6.0f, 6.0f, 2.0f);

        // While a button is held, the place of the press picks the segment, so the handle stays
        // with it when the pointer moves on. Otherwise the pointer's current place decides.
        const bool handle = down ? (xa <= mouseDownX && mouseDownX <= xb)
                                 : (over && (int) xa <= mouse.x && mouse.x < (int) xa + (int) (xb - xa));
        if (! handle)
            continue;
        // The handle sits halfway across, and curve_y sets its height as a share of the way from a
        // to b: with ya = 200, yb = 100 and curve_y = 0.25 it is drawn at 175.
        const juce::Point<float> h(xa + 0.5f * (xb - xa), ya + a.curve_y * (yb - ya));
        g.setColour(accent.withBrightness(0.75f).withMultipliedSaturation(0.5f));
        g.drawEllipse(h.x - 2.0f, h.y - 2.0f, 4.0f, 4.0f, 1.5f);
        g.setColour(accent.withAlpha(0.25f));
        g.drawLine({ h, { xa, ya } }, 1.5f);
        g.drawLine({ h, { xb, yb } }, 1.5f);
    }
}

void CurveGraph::paintInfo(juce::Graphics& g)
{
    const float w = (float) getWidth();
    const auto raised = findColour(StyleSheet::raisedColorId);
    const auto line = [&](float v, float alpha) {
        // On the output axis, so that each line marks the level it stands for.
        const float y = outputToY(-v);
        g.setColour(raised.withAlpha(alpha));
        g.drawHorizontalLine((int) y, 4.0f, w - 4.0f);
    };
    for (float v : { 0.0f, 1.0f, 3.0f })
        line(v, 0.2f);
    // Each doubling of the last strong line is strong again, so 6, 12, 24 and 48 stand out while
    // 9, 18, 36 and 60 stay faint. The float comparison is exact for these small whole numbers.
    float lastStrong = 3.0f;
    for (float v : { 6.0f, 9.0f, 12.0f, 18.0f, 24.0f, 36.0f, 48.0f, 60.0f })
    {
        const bool strong = v == 2.0f * lastStrong;
        line(v, strong ? 0.2f : 0.1f);
        if (strong)
            lastStrong = v;
    }
}
