#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// An MPE instrument with last-note priority: held notes are stacked in press order, and releasing the
// newest one plays the one held before it again. With the stack bypassed it is the plain instrument.
//
// The stack holds each note number once, in storage reserved for all 128, so it never allocates.
class QV_MPEInstrument : public juce::MPEInstrument
{
public:
    struct HeldNote
    {
        int note = 0;
        float velocity = 0.0f; // 0 to 1
    };

    QV_MPEInstrument();
    explicit QV_MPEInstrument(juce::MPEZoneLayout layout);

    void noteOn(int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOnVelocity) override;
    void noteOff(int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOffVelocity) override;
    void pitchbend(int midiChannel, juce::MPEValue value) override;

    void setStackBypassed(bool shouldBypass) noexcept { stackBypassed = shouldBypass; }
    bool isStackBypassed() const noexcept { return stackBypassed; }
    const std::vector<HeldNote>& getNoteStack() const noexcept { return noteStack; }

private:
    int findOnStack(int midiNoteNumber) const noexcept;

    std::vector<HeldNote> noteStack;
    bool stackBypassed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QV_MPEInstrument)
};
