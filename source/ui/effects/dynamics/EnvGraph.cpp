/*
 * Plots two histories that scroll to the left. A timer asks for a repaint, and paint() itself
 * drains the processor's queues into two rings, so the histories advance only when the view is
 * painted. The rings are then drawn as paths in their own units and stretched to fit their parts
 * of the view.
 */
#include "ui/effects/dynamics/EnvGraph.h"

#include "effects/dynamics/EnvFollowerProcessor.h"
#include "ui/toolkit/PaintShine.h"

// Each call creates a separate graph and keeps no pointer to it, so the caller takes it over.
EnvGraph* EnvFollowerProcessor::getGraph() { return new EnvGraph(this, nullptr); }

EnvGraph::EnvGraph(EnvFollowerProcessor* p, MidiParam* boundParam) : processor(p), param(boundParam)
{
    // Both rings must hold historySize entries from the start, because paint() indexes them modulo
    // that size.
    levelHistory.insertMultiple(0, 0.0f, historySize);
    envelopeHistory.insertMultiple(0, 0.0f, historySize);
    startTimer(40);
}

EnvGraph::~EnvGraph() { stopTimer(); }

void EnvGraph::mouseDown(const juce::MouseEvent& e) { mouseDrag(e); }

void EnvGraph::mouseDrag(const juce::MouseEvent& e)
{
    // The top of the view is 1 and the bottom 0: y = 50 in a height of 200 gives 0.75. The limit
    // covers drags that leave the view.
    if (param != nullptr && getHeight() > 0)
        param->updateValue(juce::jlimit(0.0f, 1.0f, 1.0f - e.position.y / (float) getHeight()), true, 0.0);
}

float EnvGraph::getFloorDb() const
{
    // A parameter value of -20 gives a floor of -35, and the floor never leaves -100..0 dB.
    return param != nullptr ? juce::jlimit(-100.0f, 0.0f, param->getParamValue() - 15.0f) : -100.0f;
}

void EnvGraph::readQueues()
{
    // Each history keeps its own place, so a queue that delivered more than the other stays in step with
    // its own values.
    const LockFreeQueue::Ptr levels = processor->levelQueue, envelopes = processor->envelopeQueue;
    // The write index moves on by the count read and wraps: 290 plus 20 new values gives 10. It
    // then points at the oldest entry.
    if (levels != nullptr && levels->getNumReady() > 0)
        levelWrite = (levelWrite + levels->readToArray(&levelHistory, levelWrite)) % levelHistory.size();
    if (envelopes != nullptr && envelopes->getNumReady() > 0)
        envelopeWrite = (envelopeWrite + envelopes->readToArray(&envelopeHistory, envelopeWrite))
                        % envelopeHistory.size();
}

void EnvGraph::paint(juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth(), h = getHeight();
    const auto colour = [this](int id) { return StyleSheet::paletteColour(*this, id, juce::Colours::grey); };
    g.fillAll(colour(StyleSheet::deepBackgroundColorId));
    readQueues();

    const float floorDb = getFloorDb();
    juce::Path level, envelope;
    // The bare starting points draw nothing but fix the bounds, so the scaling below doesn't
    // follow the loudest or quietest value on show. Levels are negated because y grows downwards.
    level.startNewSubPath(0.0f, 0.0f);
    level.startNewSubPath(0.0f, -floorDb);
    envelope.startNewSubPath(0.0f, 0.0f);
    envelope.startNewSubPath(0.0f, 1.0f);
    // Oldest at the left: the entry after the newest is the oldest.
    for (int i = 0; i < historySize; ++i)
    {
        const auto x = (float) i;
        level.lineTo(x, -juce::jmax(levelHistory[(i + levelWrite) % historySize], floorDb));
        envelope.lineTo(x, envelopeHistory[(i + envelopeWrite) % historySize]);
    }
    const auto last = (float) (historySize - 1);
    const juce::Point<float> levelEnd(last,
                                      -juce::jmax(levelHistory[(levelWrite + historySize - 1) % historySize], floorDb));
    const juce::Point<float> envelopeEnd(last, envelopeHistory[(envelopeWrite + historySize - 1) % historySize]);
    level.lineTo(last, -floorDb);
    level.closeSubPath();
    envelope.lineTo(last, 1.0f);

    // A floor of 0 dB can leave the level path flat, and fitting a path without height would
    // divide by zero.
    if (level.getBounds().getHeight() < 0.01f || envelope.getBounds().getHeight() < 0.01f)
        return;

    // At a height of 200 the level plot runs from y = 66 to 191 and the envelope from 8 to 74.
    // Proportions are not kept, so the 300 entries fill any width.
    const auto levelFit = level.getTransformToScaleToFit(4.0f, (float) (h / 3), (float) w - 8.0f,
                                                         (float) (2 * h / 3) - 8.0f, false);
    const auto envelopeFit = envelope.getTransformToScaleToFit(4.0f, 8.0f, (float) w - 8.0f, (float) (h / 3), false);
    level.applyTransform(levelFit);
    envelope.applyTransform(envelopeFit);
    // The newest points go through the same transforms as the paths, which keeps them on the drawn
    // lines.
    newestLevel = levelEnd.transformedBy(levelFit);
    newestEnvelope = envelopeEnd.transformedBy(envelopeFit);

    const juce::PathStrokeType thin(0.7f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    g.setColour(colour(StyleSheet::textColorId).withBrightness(0.4f));
    g.strokePath(level, thin);
    g.setColour(colour(StyleSheet::accentColorId).withBrightness(0.4f));
    g.strokePath(envelope, juce::PathStrokeType(1.1f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    g.setColour(juce::Colours::lightgrey.withAlpha(0.77f));
    g.drawHorizontalLine(getFloorY(), 0.0f, (float) w);
    paintShine(g, this);
}
