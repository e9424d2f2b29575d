#pragma once

#include "turntable/midi/MidiOutSink.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// The MIDI devices a deck's platter may listen to or talk back to: the inputs that the shared audio device
// manager enables and disables, and the outputs that can be opened. Message thread (or the thread that makes
// a deck). Tests install a directory of their own in place of the system's.
class MidiDeviceDirectory
{
public:
    virtual ~MidiDeviceDirectory() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getInputs() = 0;
    virtual void setInputEnabled(const juce::String& identifier, bool enabled) = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getOutputs() = 0;
    // An open output whose sending thread runs, or null when it could not be opened.
    virtual std::unique_ptr<MidiOutSink> openOutput(const juce::String& identifier) = 0;

    // The installed directory, else the system's over the given device manager.
    static std::shared_ptr<MidiDeviceDirectory> get(juce::AudioDeviceManager& deviceManager);
    // Test hook: the directory that get() answers from now on (null: the system's again). Returns the one
    // it replaced.
    static std::shared_ptr<MidiDeviceDirectory> install(std::shared_ptr<MidiDeviceDirectory> directory);
};
