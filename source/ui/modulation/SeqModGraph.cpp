/*
 * Turns presses and drags over the graph into automation writes on the source, and paints the
 * resulting curve, play dot and hover bars. The paint and the frame description each fill a batch
 * of positions in the same layout (curve points, play position, step starts) and have the source
 * evaluate it in one call, each in its own buffers. A timer compares frame signatures and repaints
 * only when they differ. A draw switches the source's gesturing flag on, and the mouse release
 * switches it off.
 */
#include "ui/modulation/SeqModUI.h"

#include "ui/toolkit/PaintShine.h"

#include <cmath>

SeqModUI::ModGraph::ModGraph(SeqMod* s) : source(s)
{
    setEdgeFadeEnabled(true);
    startTimer(50);
}

SeqModUI::ModGraph::~ModGraph() { stopTimer(); }

//==== Drawing steps ==================================================================================
void SeqModUI::ModGraph::draw(const juce::MouseEvent& e)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    // A graph without area has no position to write (the proportions would be 0 / 0).
    if (w < 1.0f || h < 1.0f)
        return;
    const auto at = e.getEventRelativeTo(this).position;
    // During a drag the pointer may leave the graph, so both proportions are clamped and the write
    // lands on the nearest edge.
    const float p = juce::jlimit(0.0f, 1.0f, at.x / w);
    const float l = juce::jlimit(0.0f, 1.0f, 1.0f - at.y / h);
    source->setGesturing(true);
    // l runs from 0 at the bottom to 1 at the top and is stretched to -1..1: at height 100, y = 25
    // gives l = 0.75 and writes 0.5.
    source->setAutomationData(p, 2.0f * l - 1.0f);
}

void SeqModUI::ModGraph::mouseDown(const juce::MouseEvent& e)
{
    track(e);
    draw(e);
}

void SeqModUI::ModGraph::mouseDrag(const juce::MouseEvent& e)
{
    track(e);
    draw(e);
}

void SeqModUI::ModGraph::mouseUp(const juce::MouseEvent& e)
{
    track(e);
    // Ends the gesture wherever the button is released, since a drag keeps reporting to this
    // component outside its bounds.
    source->setGesturing(false);
}

void SeqModUI::ModGraph::mouseEnter(const juce::MouseEvent& e) { track(e); }

void SeqModUI::ModGraph::mouseMove(const juce::MouseEvent& e) { track(e); }

void SeqModUI::ModGraph::mouseExit(const juce::MouseEvent&) { hoverX.reset(); }

void SeqModUI::ModGraph::track(const juce::MouseEvent& e)
{
    // The pointer as the events report it, over the graph only.
    const auto at = e.getEventRelativeTo(this).position;
    // A drag that leaves the graph hides the step bars through this test, although draw goes on
    // writing clamped positions.
    if (getLocalBounds().toFloat().contains(at))
        hoverX = at.x;
    else
        hoverX.reset();
}

//==== Painting =======================================================================================
juce::Colour SeqModUI::ModGraph::dotColour(bool recording, bool gesturing)
{
    if (! recording)
        return juce::Colours::orange.withAlpha(0.55f);
    return gesturing ? juce::Colours::red.withAlpha(0.75f) : juce::Colours::orangered.withAlpha(0.66f);
}

// Expects paint to have filled values first, with the curve's points at the front. At least one
// point is needed, which paint ensures by returning on a width of 0.
void SeqModUI::ModGraph::paintCurve(juce::Graphics& g, int numCurvePoints)
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());

    juce::Path curve;
    // Values are negated because y grows downwards on screen.
    curve.startNewSubPath(0.0f, -values[0]);
    for (int i = 1; i < numCurvePoints; ++i)
        curve.lineTo(static_cast<float>(2 * i), -values[static_cast<size_t>(i)]);
    // Two empty sub-paths keep the path's extent at -1..1 whatever the values, so that a flat sequence
    // is drawn at its level rather than stretched over the whole height.
    curve.startNewSubPath(0.0f, 1.0f);
    curve.startNewSubPath(0.0f, -1.0f);
    // Maps the path to a margin of 4 px at the sides and 8 px above and below, so +1 lies at y = 8
    // and -1 at h - 8. The play dot in paint uses the same margins and must change along with
    // these.
    const auto fit = curve.getTransformToScaleToFit(4.0f, 8.0f, w - 8.0f, h - 16.0f, false);
    curve.applyTransform(fit);

    const auto bounds = curve.getBounds();
    if (getWidth() < 20 || getHeight() < 10 || (bounds.getWidth() <= 0.0f && bounds.getHeight() <= 0.0f))
        return;

    const auto deep = findColour(StyleSheet::deepBackgroundColorId);
    // Shifts the brightness by half and wraps it at 1, so the curve stands out from its
    // background: 0.2 becomes 0.7, and 0.8 becomes 0.3.
    float brightness = deep.getBrightness() + 0.5f;
    brightness -= std::floor(brightness);
    const auto c = deep.withBrightness(brightness);

    // The filled area repeats the curve's points through the same transform rather than reusing
    // the path, whose extra sub-paths serve only the scaling. It reaches down to the graph's
    // bottom edge, below the curve's margin.
    juce::Path area;
    area.startNewSubPath(bounds.getX(), h);
    for (int i = 0; i < numCurvePoints; ++i)
    {
        auto p = juce::Point<float>(static_cast<float>(2 * i), -values[static_cast<size_t>(i)]);
        area.lineTo(p.transformedBy(fit));
    }
    area.lineTo(bounds.getRight(), h);
    area.closeSubPath();
    g.setGradientFill(
        juce::ColourGradient(c.withAlpha(0.4f).withRotatedHue(0.1f), 0.0f, 0.0f, c.withAlpha(0.0f), 0.0f, h, false));
    g.fillPath(area);

    juce::ColourGradient outline(c, w / 2.0f, h / 2.0f, c.withRotatedHue(0.2f).withAlpha(0.2f), 0.0f, 0.0f, true);
    outline.addColour(0.7, c.withAlpha(0.8f));
    g.setGradientFill(outline);
    g.strokePath(curve, juce::PathStrokeType(1.5f));
}

// Has to cover what paint shows: the timer skips the repaint while this signature stays equal, so
// a newly painted state that is missing here would not trigger one.
void SeqModUI::ModGraph::describeFrame(FrameSignature& frame)
{
    const int width = getWidth();
    const bool live = source->enabled && source->getType() != AutoMod::NONE;
    const int steps = static_cast<int>(source->getStepsParam().getParamValue());
    frame.add(width).add(getHeight()).add(live).add(steps).add(hoverX.has_value());
    if (hoverX.has_value())
        frame.add(*hoverX);
    frame.add(source->isRecordArmed()).add(source->isGesturing());
    if (width <= 0)
        return;
    // The curve as the paint reads it, one point per 2 px, then the play position and the step starts.
    const float w = static_cast<float>(width);
    // Rounding up keeps the last point inside the graph: a width of 5 gives 3 points, at x = 0, 2
    // and 4. Step starts are sampled only while their bars are visible.
    const int numCurvePoints = (width + 1) / 2, numSteps = hoverX.has_value() && live && steps > 0 ? steps : 0;
    const float t = juce::jlimit(0.0f, 1.0f, source->getShownPosition());
    const size_t count = static_cast<size_t>(numCurvePoints + 1 + numSteps);
    // The buffers never shrink, so they may be longer than this batch. Readers must go by count,
    // not by size().
    if (describedPositions.size() < count)
    {
        describedPositions.resize(count);
        describedValues.resize(count);
    }
    for (int i = 0; i < numCurvePoints; ++i)
        describedPositions[static_cast<size_t>(i)] = static_cast<float>(2 * i) / w;
    describedPositions[static_cast<size_t>(numCurvePoints)] = t;
    for (int i = 0; i < numSteps; ++i)
        describedPositions[static_cast<size_t>(numCurvePoints + 1 + i)] = static_cast<float>(i)
                                                                          / static_cast<float>(numSteps);
    source->getAutoVals(describedPositions.data(), describedValues.data(), static_cast<int>(count));
    // The play position is scaled to the dot's travel in pixels, w less the two 4 px margins,
    // before it is quantised.
    frame.addQuantised(t * (w - 8.0f)).addValues(describedValues.data(), static_cast<int>(count));
}

void SeqModUI::ModGraph::timerCallback()
{
    FrameSignature frame;
    describeFrame(frame);
    // The signature stands in for the whole frame, so an unchanged sequence costs a description
    // but no repaint.
    if (frame.getValue() == lastTick)
        return;
    lastTick = frame.getValue();
    repaint();
}

void SeqModUI::ModGraph::paint(juce::Graphics& g)
{
    refreshColors();
    const int width = getWidth();
    if (width <= 0 || getHeight() <= 0)
        return;
    const float w = static_cast<float>(width), h = static_cast<float>(getHeight());

    const bool live = source->enabled && source->getType() != AutoMod::NONE;
    const int steps = static_cast<int>(source->getStepsParam().getParamValue());
    const auto mouseX = hoverX;
    const bool hover = live && steps > 0 && mouseX.has_value();
    const int numCurvePoints = (width + 1) / 2;
    // Zero steps also guards the divisions by numSteps below, as their loops then do not run.
    const int numSteps = hover ? steps : 0;
    const float t = juce::jlimit(0.0f, 1.0f, source->getShownPosition());

    // One read of everything this paint shows, under one hold of the source's lock.
    const size_t count = static_cast<size_t>(numCurvePoints + 1 + numSteps);
    if (positions.size() < count)
    {
        positions.resize(count);
        values.resize(count);
    }
    for (int i = 0; i < numCurvePoints; ++i)
        positions[static_cast<size_t>(i)] = static_cast<float>(2 * i) / w;
    // The play position sits right after the curve's points and the step starts follow it. The
    // reads further down rely on these offsets.
    positions[static_cast<size_t>(numCurvePoints)] = t;
    for (int i = 0; i < numSteps; ++i)
        positions[static_cast<size_t>(numCurvePoints + 1 + i)] = static_cast<float>(i) / static_cast<float>(numSteps);
    source->getAutoVals(positions.data(), values.data(), static_cast<int>(count));

    paintCurve(g, numCurvePoints);

    // A source that is disabled or of type NONE shows its curve only, without dot, bars or shine.
    if (! live)
        return;

    const float v = values[static_cast<size_t>(numCurvePoints)];
    const auto colour = dotColour(source->isRecordArmed(), source->isGesturing());
    // With h = 116 and v = 0.5 the centre is at y = 8 + 0.25 * 100 = 33, the height at which the
    // curve shows 0.5.
    const juce::Point<float> centre(4.0f + t * (w - 8.0f), 8.0f + (0.5f - 0.5f * v) * (h - 16.0f));
    const auto dot = juce::Rectangle<float>(4.0f, 4.0f).withCentre(centre);
    g.setColour(colour);
    g.fillEllipse(dot);
    g.setColour(colour.withAlpha(1.0f));
    g.drawEllipse(dot, 1.0f);

    if (numSteps > 0)
    {
        // The bars use the full width and height without the curve's margins. With w = 200 and 4
        // steps each is 50 px wide, and a pointer at x = 60 highlights the second.
        const float sw = w / static_cast<float>(numSteps);
        for (int i = 0; i < numSteps; ++i)
        {
            const float xi = static_cast<float>(i) / static_cast<float>(numSteps) * w;
            const float vi = values[static_cast<size_t>(numCurvePoints + 1 + i)];
            // A bar reaches from its value down to the bottom edge, so +1 fills the height and -1
            // leaves it empty.
            const float top = (0.5f - 0.5f * vi) * h;
            // The range is half open, so a pointer on the border between two bars lights the right
            // one only.
            const bool under = xi <= *mouseX && *mouseX < xi + sw;
            g.setColour(juce::Colours::white.withAlpha(under ? 0.3f : 0.15f));
            g.fillRect(xi, top, sw, h - top);
        }
    }

    paintShine(g, this);
}
