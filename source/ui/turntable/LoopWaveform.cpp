/*
 * Draws a mirrored level outline from a stored snapshot, with a play line on top. The timer
 * gathers the state the picture depends on into a frame signature and asks for a repaint only when
 * it differs from the last one; paint then refreshes the snapshot if due, before drawing from it.
 * Timer and snapshot both count host measures through measureNumber, so a new measure also
 * triggers the repaint that can take new levels.
 */
#include "ui/turntable/LoopWaveform.h"

#include "framework/shared/MySharedData.h"
#include "turntable/deck/Turntable.h"
#include "ui/toolkit/FrameSignature.h"
#include "ui/toolkit/PanelBorder.h"

#include <cmath>
#include <limits>

LoopWaveform::LoopWaveform(Turntable* deck) : turntable(deck)
{
    measureLevels.clear();
    setOpaque(true);
    startTimer(repaintIntervalMs);
}

LoopWaveform::~LoopWaveform() = default;

juce::Optional<juce::AudioPlayHead::PositionInfo> LoopWaveform::hostPosition() const
{
    return sharedData->getPlayHead().getPosition();
}

// Quarter notes divided by the numerator, cut towards zero: 9.5 quarters in 4/4 give 2.375, so
// measure 2. A missing signature leaves the numerator at 0, so the quotient is infinite or not a
// number and is refused, with measure left untouched.
bool LoopWaveform::measureNumber(const juce::Optional<juce::AudioPlayHead::PositionInfo>& position, int& measure)
{
    const double quarters = position.hasValue() ? position->getPpqPosition().orFallback(0.0) : 0.0;
    double numerator = 0.0;
    if (position.hasValue())
        if (const auto signature = position->getTimeSignature())
            numerator = (double) signature->numerator;
    const double quotient = quarters / numerator;
    if (! std::isfinite(quotient) || std::abs(quotient) > (double) std::numeric_limits<int>::max())
        return false;
    measure = (int) quotient;
    return true;
}

void LoopWaveform::takeSnapshotIfDue()
{
    if (turntable == nullptr)
        return;
    int m = 0;
    if (! measureNumber(hostPosition(), m) || m == lastMeasure)
        return;
    // A playing slice keeps the picture it started on.
    if (turntable->param(Turntable::sliceTriggerParam).getParamValue() != 0.0f)
        return;
    // Set only past the slice test, so a measure change during a slice stays pending for the first
    // paint after it.
    lastMeasure = m;
    measureLevels = readLevels(2 * getWidth());
}

juce::Array<float> LoopWaveform::readLevels(int numPoints)
{
    turntable->updateArray(numPoints, 2.0f);
    return turntable->getOverview();
}

void LoopWaveform::paintLevels(juce::Graphics& g, int w, int h)
{
    // The second half of the two-measure snapshot is the measure that starts at the snapshot's play position.
    juce::Path path;
    path.startNewSubPath(0.0f, 0.0f);
    for (int i = 0; i < w; ++i)
    {
        // With w at 200 the snapshot holds 400 values and column 0 reads value 200; if the panel
        // has since widened, columns past the end read 0.
        const float v = i + w < measureLevels.size() ? measureLevels.getUnchecked(i + w) : 0.0f;
        path.lineTo((float) i, 0.5f * (float) h * v);
    }
    path.lineTo((float) w, 0.0f);
    juce::Path mirrored(path);
    mirrored.applyTransform(juce::AffineTransform::verticalFlip(0.0f));
    path.addPath(mirrored);

    // A silent outline has almost no height, and scaling it to fit would divide by nearly zero, so
    // it is only moved to the middle as a flat line.
    if (path.getBounds().getHeight() > 0.01f)
        path.scaleToFit(0.0f, 10.0f, (float) w, (float) (h - 20), false);
    else
        path.applyTransform(juce::AffineTransform::translation(0.0f, 0.5f * (float) h));

    g.setColour(findColour(StyleSheet::panelColorId));
    g.fillPath(path);
    g.setColour(findColour(StyleSheet::raisedColorId));
    g.strokePath(path, juce::PathStrokeType(1.0f));
}

void LoopWaveform::timerCallback()
{
    FrameSignature frame;
    int m = 0;
    if (measureNumber(hostPosition(), m))
        frame.add(m);
    if (turntable != nullptr)
    {
        const float phase = turntable->getMeasurePhase();
        // Cut to whole pixels as in paint, so movement within one pixel asks for no repaint; -1
        // stands for a phase that draws no line.
        frame.add(std::isfinite(phase) ? (int) (phase * (float) getWidth()) : -1)
            .add(turntable->param(Turntable::sliceTriggerParam).getParamValue());
    }
    frame.add(isMouseOverOrDragging()).add(hasKeyboardFocus(true));
    if (frame.getValue() == lastTick)
        return;
    lastTick = frame.getValue();
    repaint();
}

void LoopWaveform::paint(juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth(), h = getHeight();
    g.fillAll(findColour(StyleSheet::backgroundColorId));

    takeSnapshotIfDue();

    g.setColour(findColour(StyleSheet::panelColorId));
    for (int k = 1; k < 8; ++k)
    {
        const auto x = (float) (k * w / 8);
        g.drawLine(x, 5.0f, x, (float) (h - 5));
    }

    if (w > 0 && measureLevels.size() >= w)
        paintLevels(g, w, h);

    if (turntable != nullptr)
    {
        const float phase = turntable->getMeasurePhase();
        if (std::isfinite(phase))
        {
            const auto x = (float) (int) (phase * (float) w);
            g.setColour(findColour(StyleSheet::accentColorId));
            g.drawLine(x, 4.0f, x, (float) (h - 4));
        }
    }

    PanelBorder::paint(g, *this);
}
