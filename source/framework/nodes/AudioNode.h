#pragma once

#include "framework/nodes/RunningRMS.h"
#include "framework/params/MidiParam.h"
#include "framework/shared/MySharedData.h"
#include "framework/util/LockFreeQueueSlots.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The gain stage with metering at the fixed points of the signal flow: every plug-in object's input node
// "in" and output node "out", and every hosted effect. It applies a stereo gain to channels 0 and 1 that
// follows "Volume", "Pan" and "Mute" through linear ramps, meters both channels over a sliding window of
// 100 ms, and feeds a decimated copy of its output to display queues once a display asks for them.
// "Solo" takes no part in the node's arithmetic: owners read it.
class AudioNode
{
public:
    explicit AudioNode(const juce::String& nodeName);
    virtual ~AudioNode() = default;

    const juce::String& getName() const noexcept { return name; }

    // The owning plug-in's name reduced to letters, digits and "_", as the node's scenes use it.
    void setPluginName(const juce::String& pluginName);
    const juce::String& getPluginName() const noexcept { return pluginNodeName; }

    //==== Message thread =============================================================================
    // Icon and colours of "Mute" and "Solo" from the look-and-feel, where it provides them.
    void setIcons();
    // The display queue of channel 0 or 1 (1024 values), created on first request; null for other channels.
    LockFreeQueue::Ptr getLockFreeQueue(int channel);
    // RMS and peak of the last 100 ms of channel 0 or 1, or their mean for -1; 0 for other channels. The first
    // request turns metering on, so it reads 0.
    float getOutputLevel(int channel);
    float getPeakLevel(int channel);
    // Length of a gain ramp; the audio thread takes it at its next block.
    void setFadeSpeed(float milliseconds) noexcept { fadeTimeMs = milliseconds; }
    // An extra factor on both gains, taken at the next calculateCurrentVolume().
    void scaleVolumeTarget(float factor) noexcept { volumeScale = factor; }
    // For an owner that applies "Volume" itself, to the sample (the deck's gain curve): the node then keeps
    // pan and mute only, so that the volume is not applied twice.
    void setVolumeAppliedByOwner(bool byOwner) noexcept { volumeAppliedByOwner = byOwner; }

    void loadScene(juce::ValueTree tree);
    void saveScene(juce::ValueTree tree);
    void loadSettings(juce::ValueTree tree);
    void saveSettings(juce::ValueTree) {} // learnt maps are written when they are learnt

    //==== Preparing thread ===========================================================================
    // Sizes the meters and ramps for the shared internal rate and block size, after the master published
    // them: the owner's prepareToPlay calls it, so that the audio thread finds everything ready.
    void prepare();

    //==== Audio thread ===============================================================================
    // Follows a change of the shared internal rate or block size, and of the fade time. Never allocates: a
    // rate that no preparation announced (another instance in the process re-prepared) gets the longest
    // meter window the prepared rings hold.
    void refreshIfNeeded();
    // Sets the gain targets from "Volume", "Pan", "Mute" and the volume scale.
    void calculateCurrentVolume();
    void processAudio(juce::AudioBuffer<float>& buffer);
    void processMidi(juce::MidiBuffer& in, juce::MidiBuffer& out);

    MidiParam volume, pan, mute, solo;

private:
    void applyRates(int rate, int blockSize, bool mayGrowMeters);
    void rampChannel(juce::AudioBuffer<float>& buffer, int channel, float from, float to);
    static void setRampLength(juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& gain, int samples);

    juce::SharedResourcePointer<MySharedData> sharedData;
    RunningRMS meters[2] { RunningRMS(1024), RunningRMS(1024) };
    LockFreeQueueSlots<2> queues;
    int decimationCounter = 0;
    int decimationInterval = 32;
    std::atomic<float> volumeScale { 1.0f };
    std::atomic<bool> volumeAppliedByOwner { false };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> leftGain { 0.0f }, rightGain { 0.0f };
    std::atomic<bool> meteringActive { false };
    std::atomic<float> fadeTimeMs { 100.0f };
    int lastBlockSize = 0;
    int lastRampRate = -1;
    float lastFadeTimeMs = 100.0f;
    juce::String name, pluginNodeName;

    JUCE_DECLARE_NON_COPYABLE(AudioNode)
};
