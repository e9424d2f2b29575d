#pragma once

#include "framework/nodes/AudioNode.h"
#include "framework/params/MidiParam.h"
#include "framework/shared/MySharedData.h"
#include "turntable/timecode/TimecodeReader.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>

class Turntable;

namespace juce
{
class Component;
}

// A deck's timecoded-vinyl input. Once per block the deck hands it its input: the adaptor copies the chosen
// stereo pair into a private buffer, runs it through its own mixer node "vinyl" (input gain, pan, mute,
// meters) and lets its TimecodeReader turn it into one speed per sample, which the deck multiplies its speed
// path by. It also keeps the vinyl input's settings: format, input pair, filter switches and tuning controls.
//
// Threads: processBlock, getFreqArray and isDrivingSpeed run on the audio thread; the format, the settings,
// the switches and the tuning controls' listener run on the message thread or the load/save thread. The
// audio thread only try-locks `lock`: while a format change or a settings load holds it, the block is not
// decoded and the speed is held for the block. The deck owns and deletes the adaptor.
class VinylAdaptor : public juce::ChangeBroadcaster, public juce::ChangeListener
{
public:
    static inline const juce::Identifier settingsId { "VinylAdaptor" };
    static inline const juce::Identifier enabledId { "enabled" };
    static inline const juce::Identifier typeId { "Vtype" };
    static inline const juce::Identifier channelId { "channel" };
    static inline const juce::Identifier useNoiseFilterId { "useNoiseF" };
    static inline const juce::Identifier useControlFilterId { "useControlFilter" };

    // Room for the speed array kept from construction on; preparation grows it to the prepared block.
    static constexpr int reservedSpeedValues = 1544;

    explicit VinylAdaptor(Turntable* owningDeck);
    ~VinylAdaptor() override;

    //==== Preparing thread =========================================================================
    void prepareToPlay(double newSampleRate, int blockSize);

    //==== Audio thread =============================================================================
    // Runs the MIDI learn passes of the node, "Cutoff", "Sharpness" and "Bend" over the block's MIDI (read in
    // place), then decodes the configured pair of the input. The input buffer is never changed.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    // A copy of the reader's speed array for the last block; valid until the next call. The deck reads it
    // right after processBlock on the same thread.
    const juce::Array<float>& getFreqArray();
    // Whether the last block's speed array should drive the deck: the adaptor was enabled and a format was
    // set. Otherwise the deck runs on its motor.
    bool isDrivingSpeed() const noexcept { return drivingThisBlock; }

    //==== Message or load/save thread ==============================================================
    void setEnabled(bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    bool isEnabled() const noexcept { return enabled; }
    void setType(TimecodeReader::VinylType type);
    // The reader's format; any thread.
    TimecodeReader::VinylType getVinylType() const noexcept { return vinylType; }
    // The first channel of the input pair (the settings screen passes twice the pair's index); -1 until a
    // setting names one.
    void setChannel(int firstChannel) noexcept { channel = firstChannel; }
    int getChannel() const noexcept { return channel; }
    void setUseNoiseFilter(bool shouldUse) noexcept { useNoiseF = shouldUse; }
    bool isUsingNoiseFilter() const noexcept { return useNoiseF; }
    void setUseControlFilter(bool shouldUse) noexcept { useControlFilter = shouldUse; }
    bool isUsingControlFilter() const noexcept { return useControlFilter; }

    void rebuildFilters();
    // The setup panel's switch: once prepared, the band filters start afresh with the new setting, rebuilt
    // under the audio thread's lock; before that only the flag changes.
    void setNoiseFilter(bool shouldUse);
    // How often the adaptor rebuilt the band filters itself (preparation, rebuildFilters, the switch).
    int getBandFilterRebuildCount() const noexcept { return bandFilterRebuilds.load(); }
    // The control filter from "Freq" (Hz) and "BW" (percent) once they hold the user's tuning: a settings
    // load or a change of either control has reached the adaptor, and they do not both stand at their
    // defaults. Otherwise the reader keeps the filter its preparation sets (10 Hz, Q 0.7071), the response of
    // an adaptor nobody has tuned. Preparing the reader resets its filter, so preparation applies the tuning
    // again.
    void rebuildControlFilter();
    bool usesStoredControlTuning() const;

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // Read and write the child "VinylAdaptor" of a deck's settings tree (created when missing).
    void loadSettings(juce::ValueTree settings);
    void saveSettings(juce::ValueTree settings);

    // The vinyl setup panel for this adaptor, owned by the caller (made by the views).
    juce::Component* createControlPanel();

    TimecodeReader& getReader() noexcept { return *reader; }
    AudioNode& getVinylNode() noexcept { return vinylNode; }
    Turntable* getDeck() const noexcept { return deck; }
    int getSampleRate() const noexcept { return sampleRate; }

    // The tuning controls; their values travel with the settings while the ranges set here stand.
    MidiParam bend, cutoff, sharpness, rmsSize, avgSize, threshold;
    // The vinyl input's mixer node; its "Volume" (shown as "Gain") is the input gain before decoding.
    AudioNode vinylNode;
    // The control low-pass of the speed array: cut-off and bandwidth.
    MidiParam freq, bw;

private:
    void subscribe();
    void applyType(TimecodeReader::VinylType type);
    void copyInputPair(const juce::AudioBuffer<float>& buffer, int numSamples);
    void holdSpeedFor(int numSamples);
    void rebuildBandFilters(); // under configLock

    std::unique_ptr<TimecodeReader> reader;
    Turntable* const deck;
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::CriticalSection lock;
    // Serialises the reader's configuration between the message and load/save threads; the audio thread
    // never takes it.
    juce::CriticalSection configLock;
    juce::Array<float> freqCopy;
    std::atomic<int> sampleRate { 0 };
    std::atomic<int> channel { -1 };
    std::atomic<bool> useNoiseF { true };
    std::atomic<bool> useControlFilter { true };
    juce::AudioBuffer<float> vinylBuffer;
    std::atomic<bool> enabled { true };
    std::atomic<int> bandFilterRebuilds { 0 };
    std::atomic<bool> controlTuned { false }; // "Freq" and "BW" came from settings or the user

    std::atomic<TimecodeReader::VinylType> vinylType { TimecodeReader::none };
    juce::MidiBuffer unusedMidi;
    bool drivingThisBlock = false; // audio thread
    int heldBlockLength = -1;      // audio thread: the length of a block that was not decoded, else -1

    JUCE_DECLARE_WEAK_REFERENCEABLE(VinylAdaptor)
    JUCE_DECLARE_NON_COPYABLE(VinylAdaptor)
};
