#pragma once

#include "framework/util/LockFreeQueue.h"
#include "modulation/oscillators/WaveGenerator.h"
#include "ui/toolkit/WaveformComboBox.h"
#include "ui/toolkit/XY_Graph.h"

#include <memory>

class MySharedData;

// The waveform of an oscillator: a snapshot of the wave around the generator's current phase (100 samples
// a pixel, positive values upwards), or, once the owner hands it the generator's output queue, the live
// output scrolling from right to left. A wave selector in the top-right corner fades in while the mouse
// is over the graph; it and the generator's wave type follow each other. Message thread.
class WaveGeneratorGraph : public XY_Graph, public juce::ChangeListener
{
public:
    explicit WaveGeneratorGraph(std::shared_ptr<WaveGenerator> generator);
    ~WaveGeneratorGraph() override;

    void setWaveGenerator(std::shared_ptr<WaveGenerator> generator);
    WaveGenerator* getWaveGenerator() const noexcept { return generator.get(); }
    void setLiveQueue(LockFreeQueue::Ptr queue) { liveQueue = std::move(queue); }
    void refreshUI();

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void resized() override;
    void refreshGraph() override;
    void describeGraph(FrameSignature& frame) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    WaveformComboBox& getSelector() noexcept { return selector; }
    const juce::Array<float>& getSamples() const noexcept { return samples; }
    int getWritePosition() const noexcept { return writePosition; }
    int getRingLength() const noexcept { return ringLength; }
    // The wave path of the last frame, and whether the filled area and lit stroke were drawn with it.
    const juce::Path& getWavePath() const noexcept { return wavePath; }
    bool drewFullFrame() const noexcept { return fullFrame; }

private:
    void setSelector(int waveType);
    void fillSnapshot();
    void buildPath(int w, int h);

    std::shared_ptr<WaveGenerator> generator;
    WaveformComboBox selector { "wave" };
    juce::ComponentAnimator animator;
    juce::Array<float> samples;
    int writePosition = 0;
    int ringLength = 512;
    bool updating = false;
    LockFreeQueue::Ptr liveQueue;
    juce::Path wavePath, area;
    bool fullFrame = false;
    juce::uint32 liveFrames = 0; // counts the frames that found new output waiting

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WaveGeneratorGraph)
};
