#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// One learnt (or incoming) MIDI message with the device it came from and its value.
class MidiMessageParsed
{
public:
    MidiMessageParsed() = default;
    MidiMessageParsed(const juce::MidiMessage& m, const juce::String& deviceName);

    // The text stored under "type" in a MIDI map.
    juce::String getType() const;

    // Notes match whatever their velocity and on/off state; other messages compare their first raw
    // bytes (all of them when full, else status and first data byte).
    bool isEqualTo(const juce::MidiMessage& m, bool full) const;
    bool isEqualTo(const MidiMessageParsed& other) const;

    juce::String device;
    juce::MidiMessage message;
    int deviceMode = 0;
    float value = 0.0f;
    float currentValue = -1.0f;
    bool fine = false;
    bool encoder = false;
};
