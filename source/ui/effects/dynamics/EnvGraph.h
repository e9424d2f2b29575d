#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

class EnvFollowerProcessor;
class MidiParam;

// The envelope follower's history: the input level (above a floor in dB) in the lower two thirds and the
// envelope above it, both from the effect's display queues, newest at the right, refreshed 25 times a
// second. With a bound parameter, a press or drag sets it from the height and the floor sits 15 dB below
// it; without one the mouse does nothing and the floor is -100 dB. Message thread.
class EnvGraph : public ColorShiftingComponent, private juce::Timer
{
public:
    static constexpr int historySize = 300;

    EnvGraph(EnvFollowerProcessor* p, MidiParam* param);
    ~EnvGraph() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    int getLevelWrite() const noexcept { return levelWrite; }
    int getEnvelopeWrite() const noexcept { return envelopeWrite; }
    float getFloorDb() const;
    // The y of the level plot's floor line.
    int getFloorY() const noexcept { return getHeight() / 3 + 2 * getHeight() / 3; }
    // Where the newest value of each history was drawn in the last paint (the origin before one).
    juce::Point<float> getNewestLevelPoint() const noexcept { return newestLevel; }
    juce::Point<float> getNewestEnvelopePoint() const noexcept { return newestEnvelope; }

private:
    void timerCallback() override { repaint(); }
    void readQueues();

    EnvFollowerProcessor* processor;
    MidiParam* param;
    juce::Array<float> levelHistory;
    int levelWrite = 0;
    juce::Array<float> envelopeHistory;
    int envelopeWrite = 0;
    juce::Point<float> newestLevel, newestEnvelope;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EnvGraph)
};
