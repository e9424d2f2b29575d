#pragma once

#include "turntable/midi/MidiOutQueue.h"
#include "turntable/midi/MidiProfileEntry.h"
#include "turntable/midi/SoftTakeoverCtrl.h"

// A hardware controller as a profile file describes it: its controls (with a shift layer), the messages
// that initialise it, and the outputs that show parameter values on its lights. Besides what the file
// says, a profile holds its run-time state: whether shift is held, the last value computed per target,
// the last value each output sent, and the soft-takeover entries.
//
// A profile is built and prepared off the audio thread; once live it is only used under its manager's
// lock, and nothing in it allocates any more.
class MidiControllerProfile
{
public:
    struct OutputMapping
    {
        static constexpr juce::uint8 defaultOn = 127;
        static constexpr juce::uint8 defaultOff = 0;
        static constexpr double defaultOnThreshold = 0.5;
        static constexpr double defaultOffThreshold = 0.01;

        juce::String target;
        juce::uint8 status = 0;
        juce::uint8 midino = 0;
        juce::uint8 on = defaultOn;
        juce::uint8 off = defaultOff;
        bool continuous = false;
        double onThreshold = defaultOnThreshold;
        double offThreshold = defaultOffThreshold;
        double lastValueSent = -1.0; // nothing sent yet
    };

    juce::String name, author, description, deviceName;
    juce::Array<MidiProfileEntry> controls;

    juce::uint8 shiftStatus = 0;
    juce::uint8 shiftMidino = 0;
    bool shiftActive = false;
    bool hasShiftButton = false;

    juce::Array<ShortMidiMessage> initSequence;
    juce::Array<OutputMapping> outputs;
    SoftTakeoverCtrl softTakeover;

    // Gives every distinct control target one remembered value (0 at first) and enables soft takeover
    // for the targets of soft-takeover controls. Allocates: call before the profile goes live.
    void prepare();

    // The remembered value of a target's slot; 0 for a target that no control drives.
    int findTargetSlot(const juce::String& target) const noexcept { return targetNames.indexOf(target); }
    float getRememberedValue(int slot) const noexcept { return rememberedValues[slot]; }
    void setRememberedValue(int slot, float v) noexcept
    {
        if (juce::isPositiveAndBelow(slot, rememberedValues.size()))
            rememberedValues.setUnchecked(slot, v);
    }
    const juce::StringArray& getTargetNames() const noexcept { return targetNames; }

    // Whether a message is the shift button: its own message, or, for a shift note, that note's release.
    bool isShiftMessage(juce::uint8 status, juce::uint8 number) const noexcept;
    // The control a message drives: the first of the layer in use that matches, and while shift is held a
    // base-layer control when the shift layer has none. Null when none matches.
    const MidiProfileEntry* findControl(juce::uint8 status, juce::uint8 number) const noexcept;
    OutputMapping* findOutput(const juce::String& target) noexcept;

private:
    juce::StringArray targetNames;
    juce::Array<float> rememberedValues;
};
