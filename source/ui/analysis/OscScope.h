#pragma once

#include "ui/toolkit/SyncRepaintComponent.h"

class InternalPlugin;

// An oscilloscope of a plug-in object's output: the last 1000 samples of its "out" node's channel-0
// display queue as a glowing trace whose colour follows the peak, over a fading trail. The single reader
// of that queue. Message thread.
class OscScope : public SyncRepaintComponent
{
public:
    explicit OscScope(InternalPlugin* plugin);
    ~OscScope() override;

    void resized() override;
    void paint(juce::Graphics& g) override;

    // The image the last paint drew into.
    const juce::Image& getCurrentImage() const noexcept { return images[drawSecond ? 1 : 0]; }

protected:
    // New output moves the trace; without it the trail fades out over about sixty frames and then stands.
    void describeFrame(FrameSignature& frame) override;

private:
    static constexpr int framesToFade = 64;

    juce::Image images[2];
    bool drawSecond = false;
    int framesPainted = 0, framesWithoutOutput = 0;
    InternalPlugin* plugin;
    int length = 1000;
    juce::Array<float> samples;
    int position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OscScope)
};
