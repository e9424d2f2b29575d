/*
 * Draws an envelope as a curve with a moving play point and lets its segments be bent by dragging.
 * A change only sets needsRebuild; the next paint runs rebuildPath, which caches the stage times,
 * slopes, width shares and the fit transform. Play point, shading and hover test all read these
 * cached values, so they describe the last rebuild. On the mouse side, mouseMove picks the
 * segment, mouseDown notes the starting values and mouseDrag writes the parameter.
 */
#include "ui/toolkit/ADSR_GenGraph.h"

#include "ui/toolkit/GraphPaths.h"
#include "ui/toolkit/PaintShine.h"
#include "ui/toolkit/StyleSheet.h"

ADSR_GenGraph::ADSR_GenGraph(ADSRMod* e)
{
    setName("Envelope");
    setRepaintsOnMouseActivity(true);
    setEdgeFadeEnabled(true);
    setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
    setADSR(e);
    setSize(150, 200);
}

ADSR_GenGraph::~ADSR_GenGraph()
{
    if (auto* e = envelope.get())
        e->removeChangeListener(this);
}

void ADSR_GenGraph::setADSR(ADSRMod* e)
{
    if (e == envelope.get())
        return;
    if (auto* old = envelope.get())
        old->removeChangeListener(this);
    envelope = e;
    if (e != nullptr)
        e->addChangeListener(this);
    needsRebuild = true;
}

void ADSR_GenGraph::changeListenerCallback(juce::ChangeBroadcaster*)
{
    needsRebuild = true;
    repaint();
}

// This is the same quadratic form as Path::quadraticTo, so the result lies on the drawn curve. At
// t = 0.5 the weights are 0.25, 0.5 and 0.25.
juce::Point<float> ADSR_GenGraph::evalBezier(juce::Point<float> p0, juce::Point<float> p1, juce::Point<float> p2,
                                             float t)
{
    const float u = 1.0f - t;
    return p0 * (u * u) + p1 * (2.0f * t * u) + p2 * (t * t);
}

bool ADSR_GenGraph::decaySustainOn() const
{
    auto* e = envelope.get();
    return e == nullptr || e->isDecaySustainEnabled();
}

//==== Curve ==========================================================================================
void ADSR_GenGraph::rebuildPath()
{
    needsRebuild = false;
    // Cleared before any early return, so the curve of a previous envelope or size cannot stay
    // behind.
    curve.clear();
    fittedCurve.clear();
    fit = {};
    attackFrac = decayFrac = sustainFrac = releaseFrac = 0.0f;
    totalTime = 0.0f;
    auto* env = envelope.get();
    if (env == nullptr)
        return;

    const float w = (float) getWidth(), h = (float) getHeight();
    // Negative times count as 0. The slopes and the sustain level are used as fractions of a
    // height instead.
    attackMs = juce::jmax(0.0f, env->getAttackParam().getParamValue());
    decayMs = juce::jmax(0.0f, env->getDecayParam().getParamValue());
    releaseMs = juce::jmax(0.0f, env->getReleaseParam().getParamValue());
    attackSlope = env->getAttackSlopeParam().getValue();
    decaySlope = env->getDecaySlopeParam().getValue();
    releaseSlope = env->getReleaseSlopeParam().getValue();
    const float s = env->getSustainParam().getValue();

    // Screen y grows downwards: a sustain of 0.75 at height 200 lies at y = 50.
    sustainY = (1.0f - s) * h;
    if (decaySustainOn())
    {
        totalTime = attackMs + decayMs + releaseMs;
        if (totalTime > 0.0f)
        {
            // Sustain has no time of its own, so it takes a fixed fifth of the width and the timed
            // stages divide the other 0.8. Attack 100, decay 300 and release 600 ms give 0.08,
            // 0.24 and 0.48.
            attackFrac = 0.8f * attackMs / totalTime;
            decayFrac = 0.8f * decayMs / totalTime;
            releaseFrac = 0.8f * releaseMs / totalTime;
            sustainFrac = 0.2f;
        }
    }
    else
    {
        totalTime = attackMs + releaseMs;
        // Release then starts at the top. Decay and sustain have no width, so their points
        // coincide with the attack's end.
        sustainY = 0.0f;
        if (totalTime > 0.0f)
        {
            attackFrac = attackMs / totalTime;
            releaseFrac = releaseMs / totalTime;
        }
    }

    // A total of 0 leaves an empty curve and all shares 0: no 0/0 reaches the path or the hover test.
    if (! (totalTime > 0.0f) || w <= 0.0f || h <= 0.0f)
        return;

    const auto a = segmentPoints(attackSegment), d = segmentPoints(decaySegment), r = segmentPoints(releaseSegment);
    curve.startNewSubPath(a[0]);
    curve.quadraticTo(a[1], a[2]);
    curve.quadraticTo(d[1], d[2]);
    curve.lineTo(r[0]);
    curve.quadraticTo(r[1], r[2]);

    // Leaves 4 pixels at each side and 8 above and below. segmentPoints works in coordinates
    // before this transform, so its points need fit before they are drawn.
    fit = juce::RectanglePlacement(juce::RectanglePlacement::stretchToFit)
              .getTransformToFit(curve.getBounds(), juce::Rectangle<float>(4.0f, 8.0f, w - 8.0f, h - 16.0f));
    fittedCurve = curve;
    fittedCurve.applyTransform(fit);
}

std::array<juce::Point<float>, 3> ADSR_GenGraph::segmentPoints(int segment) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float xA = attackFrac * w, xD = (attackFrac + decayFrac) * w, xS = (attackFrac + decayFrac + sustainFrac) * w;
    // Each case gives start, control and end. The control's x lies midway, which makes x linear in
    // t; its height sets the bend. A release slope of 0 holds it at the sustain level, so the fall
    // comes late, and 1 puts it at the bottom, so the fall comes early.
    switch (segment)
    {
        case attackSegment: return { { { 0.0f, h }, { xA / 2.0f, attackSlope * h }, { xA, 0.0f } } };
        case decaySegment: return { { { xA, 0.0f }, { (xA + xD) / 2.0f, decaySlope * sustainY }, { xD, sustainY } } };
        case sustainSegment: return { { { xD, sustainY }, { (xD + xS) / 2.0f, sustainY }, { xS, sustainY } } };
        case releaseSegment:
            return { { { xS, sustainY }, { (xS + w) / 2.0f, sustainY + releaseSlope * (h - sustainY) }, { w, h } } };
        default: return {};
    }
}

std::optional<juce::Point<float>> ADSR_GenGraph::getPlayPoint() const
{
    auto* env = envelope.get();
    if (env == nullptr || fittedCurve.isEmpty())
        return std::nullopt;

    const int stage = env->getShownStage();
    const float ms = env->getShownStageMs();
    float length = 0.0f;
    switch (stage)
    {
        case ADSRMod::attack: length = attackMs; break;
        case ADSRMod::decay: length = decayMs; break;
        case ADSRMod::release: length = releaseMs; break;
        // Sustain has no length to measure progress against; paint draws a line for it.
        default: return std::nullopt;
    }
    // 50 ms into a 200 ms stage gives 0.25. Time beyond the stage stays at its end, and a stage of
    // length 0 shows its end at once.
    const float t = length > 0.0f ? juce::jlimit(0.0f, 1.0f, ms / length) : 1.0f;
    const int segment = stage == ADSRMod::attack ? attackSegment
                                                 : (stage == ADSRMod::decay ? decaySegment : releaseSegment);
    const auto p = segmentPoints(segment);
    return evalBezier(p[0], p[1], p[2], t).transformedBy(fit);
}

juce::Range<float> ADSR_GenGraph::getShadeRange(int segment) const
{
    const bool on = decaySustainOn();
    if (! on && (segment == decaySegment || segment == sustainSegment))
        return {};
    const std::array<float, 4> fractions { attackFrac, decayFrac, sustainFrac, releaseFrac };
    if (segment < attackSegment || segment > releaseSegment)
        return {};

    // Segment numbers are one above their index here. With shares 0.08, 0.24, 0.2 and 0.48 at
    // width 150, segment 3 starts after 0.32 and spans 49.44 to 77.84. The margins of 4 match
    // those of fit, so shade and curve line up.
    float before = 0.0f;
    for (int i = 0; i < segment - 1; ++i)
        before += fractions[(size_t) i];
    const float span = (float) getWidth() - 8.0f;
    return { 4.0f + span * before, 4.0f + span * (before + fractions[(size_t) segment - 1]) };
}

//==== Painting =======================================================================================
void ADSR_GenGraph::describeFrame(FrameSignature& frame)
{
    auto* env = envelope.get();
    frame.add(needsRebuild).add(env != nullptr).add(hovered).add(isMouseOverOrDragging());
    if (env == nullptr)
        return;
    // The factor 7 is the one in paint's radius, so the dot's growth in pixels is what gets
    // quantised.
    frame.add((int) env->getShownStage()).addQuantised(env->getShownValue() * 7.0f);
    if (const auto point = getPlayPoint())
        frame.addQuantised(*point);
}

void ADSR_GenGraph::paint(juce::Graphics& g)
{
    refreshColors();
    // Rebuilding waits until here, so several changes between two paints cost one rebuild.
    if (needsRebuild)
        rebuildPath();
    if (! (totalTime > 0.0f))
        return;

    const int w = getWidth(), h = getHeight();
    if (w > 19 && h > 9 && ! fittedCurve.isEmpty())
    {
        const auto fill = GraphPaths::halfTurnedBrightness(findColour(StyleSheet::deepBackgroundColorId));
        const float base = 0.9f * (float) h;
        const auto end = fill.withAlpha(0.4f).withRotatedHue(0.1f);
        // The fill fades out at 0.9 of the height. Within the h > 9 test only a height of 10 fails
        // here, as 9 < 9 is false; the gradient then fades out at its lower end.
        const bool roomForStop = base < (float) h - 1.0f;
        juce::ColourGradient area(end, 0.0f, 0.0f, roomForStop ? end : fill.withAlpha(0.0f), 0.0f, (float) h, false);
        if (roomForStop)
            area.addColour(0.9, fill.withAlpha(0.0f));
        g.setGradientFill(area);
        g.fillPath(GraphPaths::areaUnder(fittedCurve, base));

        g.setGradientFill(GraphPaths::centreLitGradient(fill, w, h));
        g.strokePath(fittedCurve, juce::PathStrokeType(1.5f));
    }

    const auto accent = findColour(StyleSheet::accentColorId);
    auto* env = envelope.get();
    if (env != nullptr && env->getShownStage() == ADSRMod::sustain)
    {
        const auto p = segmentPoints(sustainSegment);
        g.setColour(accent);
        const auto a = p[0].transformedBy(fit), b = p[2].transformedBy(fit);
        g.drawLine(a.x, a.y, b.x, b.y, 1.0f);
    }
    else if (const auto point = getPlayPoint())
    {
        // The published value, not the running state's: the audio thread may grow or swap that state.
        const float radius = 4.0f + 7.0f * env->getShownValue();
        // The glow reaches transparency exactly at the radius, so the dot has no hard edge. A
        // shown value of 0.5 gives a radius of 7.5.
        g.setGradientFill(
            juce::ColourGradient(accent, *point, accent.withAlpha(0.0f), point->translated(radius, 0.0f), true));
        g.fillEllipse(juce::Rectangle<float>(radius * 2.0f, radius * 2.0f).withCentre(*point));
    }

    if (isMouseOverOrDragging() && hovered != none)
    {
        const auto range = getShadeRange(hovered);
        if (! range.isEmpty())
        {
            g.setColour(findColour(StyleSheet::textColorId).withAlpha(0.13f));
            g.fillRect(juce::Rectangle<float>(range.getStart(), 4.0f, range.getLength(), (float) h - 8.0f));
        }
    }

    paintShine(g, this);
}

//==== Mouse ==========================================================================================
void ADSR_GenGraph::mouseMove(const juce::MouseEvent& e)
{
    const float x = (float) e.x, w = (float) getWidth();
    const float a = attackFrac * w, d = (attackFrac + decayFrac) * w, s = (attackFrac + decayFrac + sustainFrac) * w,
                r = (attackFrac + decayFrac + sustainFrac + releaseFrac) * w;
    // Each test checks only a right edge, so the order from left to right matters, and segments
    // without width are passed over. With shares 0.08, 0.24, 0.2 and 0.48 at width 150 the edges
    // are 12, 48, 78 and 150, so x = 50 picks sustain. Without a match the last segment stays
    // hovered.
    if (x <= a && attackFrac > 0.0f)
        hovered = attackSegment;
    else if (x <= d && decayFrac > 0.0f)
        hovered = decaySegment;
    else if (x <= s && sustainFrac > 0.0f)
        hovered = sustainSegment;
    else if (x <= r && releaseFrac > 0.0f)
        hovered = releaseSegment;

    if (hovered != lastHovered)
    {
        lastHovered = hovered;
        repaint();
    }
}

void ADSR_GenGraph::mouseDown(const juce::MouseEvent&)
{
    auto* env = envelope.get();
    if (env == nullptr)
        return;
    // mouseDrag adds the whole drag distance to these values, so clamping does not accumulate from
    // event to event.
    startAttackSlope = env->getAttackSlopeParam().getValue();
    startDecaySlope = env->getDecaySlopeParam().getValue();
    startSustain = env->getSustainParam().getValue();
    startReleaseSlope = env->getReleaseSlopeParam().getValue();
}

void ADSR_GenGraph::mouseDrag(const juce::MouseEvent& e)
{
    auto* env = envelope.get();
    if (env != nullptr && hovered != none)
    {
        // A drag of 100 pixels covers the full range. Sustain subtracts because upwards is
        // negative: 25 pixels up give dy = -0.25 and raise a sustain of 0.5 to 0.75.
        const float dy = (float) e.getDistanceFromDragStartY() / 100.0f;
        auto set = [](MidiParam& p, float v) { p.updateValue(juce::jlimit(0.0f, 1.0f, v), true, 0.0); };
        switch (hovered)
        {
            case attackSegment: set(env->getAttackSlopeParam(), startAttackSlope + dy); break;
            case decaySegment: set(env->getDecaySlopeParam(), startDecaySlope + dy); break;
            case sustainSegment: set(env->getSustainParam(), startSustain - dy); break;
            case releaseSegment: set(env->getReleaseSlopeParam(), startReleaseSlope + dy); break;
            default: break;
        }
        // Set here too, so the next paint shows the drag without waiting for the envelope's change
        // message.
        needsRebuild = true;
    }
    repaint();
}
