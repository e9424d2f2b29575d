#pragma once

#include "modulation/sources/AutoMod.h"
#include "modulation/sources/ModSource.h"

#include <array>
#include <atomic>
#include <memory>

// Follows an audio signal at audio rate: every sample gets its own modulation value, added to the
// audio-rate buffers of the linked parameters. The owner's audio-rate pass calls processAudioModulation
// once per block; processAutomation does nothing, and the ordinary accumulation skips this kind.
class AudioMod : public AutoMod
{
public:
    // The running values of one voice; the signal of a block goes to its own array.
    struct AudioModVoiceState
    {
        float followValue = 0.0f;
        float holdCounter = 0.0f;
        float heldValue = 0.0f;
        juce::Array<float> signal;
    };

    AudioMod();
    ~AudioMod() override;

    // Audio thread. sampleRate is the rate of block; tempo in beats per minute; input, when given, is
    // followed in place of a channel (one value per sample).
    void processAudioModulation(const juce::AudioBuffer<float>& block, double sampleRate, double tempo,
                                const float* input, AudioModVoiceState* voice);

    void loadScene(juce::ValueTree tree) override;
    void saveScene(juce::ValueTree tree) override;
    juce::Component* getEditor() override; // owned by the caller; null until ui/ has set its maker

    // The signal a negative-safe log mapping gives a sample: -80 dB and below 0, 0 dB 1, sign kept.
    static float logMap(float x) noexcept;

    MidiParam& getDepthParam() noexcept { return *depth; }
    MidiParam& getSkewParam() noexcept { return *skew; }
    MidiParam& getShapeParam() noexcept { return *shape; }
    MidiParam& getTimeParam() noexcept { return *time; }
    MidiParam& getStepParam() noexcept { return *step; }
    MidiParam& getLogModeParam() noexcept { return *logMode; }

    static constexpr int signalSize = 8192;
    const float* getSignal() const noexcept { return signal.data(); }

    // The chosen entry of sources: written by the editor and by scene loads, read every block.
    std::atomic<int> sourceIndex { 0 };
    juce::Array<ModSource> sources; // a copy of the owner's list, filled by the owner when empty

    // Message thread, before the source joins its owner's list (the audio thread reads the list without a
    // lock): the signals it may follow; the chosen one is kept within them.
    void chooseAmong(const juce::Array<ModSource>& signals);
    // True when the owner leaves the chosen signal out: the source then neither runs nor clears its targets.
    bool isSelectedSourceSkipped() const noexcept;

    // For the editor's meters: written each block, read without a lock.
    std::atomic<float> inputPeak { 0.0f }, outputMin { 0.0f }, outputMax { 0.0f };
    std::atomic<bool> displayUpdated { false };

    static inline const juce::Identifier sourceIndexId { "sourceIndex" };

private:
    void addToLinks(const float* values, int numSamples, float scale);

    std::unique_ptr<MidiParam> depth, skew, shape, time, step, logMode;
    float followValue = 0.0f;
    std::array<float, signalSize> signal {};
    float holdCounter = 0.0f;
    float heldValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE(AudioMod)
};
