#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// One learnt (or incoming) MIDI message with the device it came from and its value.
class MidiMessageParsed
{
public:
    MidiMessageParsed() = default;
    // An encoder on controller number (channel 1, value 0).
    MidiMessageParsed(int controller, const juce::String& deviceName);
    // From a device: a controller value below 4 counts as 0, so a resting encoder or a noisy fader
    // reads as off.
    MidiMessageParsed(const juce::MidiMessage& m, juce::MidiInput* input);
    MidiMessageParsed(const juce::MidiMessage& m, const juce::String& deviceName);

    // The text stored under "type" in a MIDI map.
    juce::String getType() const;

    // Notes match whatever their velocity and on/off state; other messages compare their first raw
    // bytes (all of them when full, else status and first data byte).
    bool isEqualTo(const juce::MidiMessage& m, bool full) const;
    // Equal message, and this entry's device is "" or other's.
    bool isEqualTo(const MidiMessageParsed& other) const;
    // The comparison of isEqualTo on raw bytes; allocation-free, for the audio thread.
    static bool rawBytesEqual(const juce::uint8* a, int sizeA, const juce::uint8* b, int sizeB, bool full) noexcept;
    // What a comparison that is not full looks at, packed in 24 bits: two messages are equal (not full)
    // exactly when their keys are. Notes keep channel and number only, so on and off share a key.
    static juce::uint32 matchKey(const juce::uint8* data, int size) noexcept;

    // value := a controller value of 3 or more, the note-on velocity, the program number or the
    // pitch-wheel position / 16129; anything else 0.
    void setValueFromIncomingMidi(const juce::MidiMessage& m);

    juce::String device;
    juce::MidiMessage message;
    int deviceMode = 0;
    float value = 0.0f;
    float currentValue = -1.0f;
    bool fine = false;
    bool encoder = false;

private:
    // Controller values below controllerFloor give 0.
    static float valueOf(const juce::MidiMessage& m, int controllerFloor);
};
