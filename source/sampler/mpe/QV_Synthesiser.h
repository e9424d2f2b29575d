#pragma once

#include "sampler/mpe/SlideManager.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

class QV_SynthAP;

// An MPE synthesiser whose notes glide. In mono mode every note starts voice 0, gliding from the last
// note; in poly mode, while the owner's glide amount is below 1 and some voice still sounds after its
// key was released, new notes go to the owner's slide manager, which moves those voices to them.
// Pitch-wheel moves on a master channel (or in legacy mode) are reported to the owner.
//
// Voices are expected to derive from QV_GlideVoice; others start and stop but do not glide.
// Audio thread, like its base.
class QV_Synthesiser : public juce::MPESynthesiser
{
public:
    static constexpr int minimumSubBlockSize = 32;
    static constexpr float noMonoPitch = -1.0f;
    // Voices counted without allocating; more voices than this make the first chord change allocate.
    static constexpr size_t reservedVoices = 64;

    // The owner (and its MPE instrument) must outlive the synthesiser.
    explicit QV_Synthesiser(QV_SynthAP* owner);
    ~QV_Synthesiser() override;

    // Lets the slide manager start a voice on a note it has placed.
    void startVoiceForSlide(juce::MPESynthesiserVoice* voice, juce::MPENote note);

    void handleMidiEvent(const juce::MidiMessage& message) override;
    void handleProgramChange(int, int) override {}

    float getLastMonoPitch() const noexcept { return lastMonoPitch; }

protected:
    void noteAdded(juce::MPENote note) override;
    void noteReleased(juce::MPENote note) override;

private:
    void startMonoNote(const juce::MPENote& note);
    bool handOverToSlideManager(const juce::MPENote& note);

    QV_SynthAP* owner;
    float lastMonoPitch = noMonoPitch;
    std::vector<SlideManager::VoiceState> releasedVoices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QV_Synthesiser)
};
