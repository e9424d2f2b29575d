#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// Where MIDI for a controller's lights and displays leaves the plug-in. Called off the audio thread only
// (MidiOutQueue carries what the audio thread wants sent).
class MidiOutSink
{
public:
    virtual ~MidiOutSink() = default;

    // Sends the block's messages at once, in order.
    virtual void sendBlockNow(const juce::MidiBuffer& block) = 0;
};

// The sink of a MIDI output device, which it owns.
class MidiDeviceOutSink : public MidiOutSink
{
public:
    explicit MidiDeviceOutSink(std::unique_ptr<juce::MidiOutput> outputDevice) : device(std::move(outputDevice)) {}

    void sendBlockNow(const juce::MidiBuffer& block) override
    {
        if (device != nullptr)
            device->sendBlockOfMessagesNow(block);
    }

    juce::MidiOutput* getDevice() const noexcept { return device.get(); }

private:
    std::unique_ptr<juce::MidiOutput> device;

    JUCE_DECLARE_NON_COPYABLE(MidiDeviceOutSink)
};
