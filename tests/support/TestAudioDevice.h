#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

// A device "Test Device" of the device type "Test", with inputs "In 1" to "In 4" and outputs "Out 1" and
// "Out 2" at 44100 Hz and 512 samples, which needs no hardware. Its active inputs are the ones it was opened
// with, unless the test gives a mask of its own, which the device reads whenever it is asked.
class TestAudioDevice : public juce::AudioIODevice
{
public:
    using InputMask = std::function<juce::BigInteger()>;

    explicit TestAudioDevice(InputMask mask = {})
        : juce::AudioIODevice("Test Device", "Test"), inputMask(std::move(mask))
    {}

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "In 1", "In 2", "In 3", "In 4" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open(const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int) override
    {
        activeInputs = inputs;
        activeOutputs = outputs;
        opened = true;
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start(juce::AudioIODeviceCallback* callback) override { playing = callback != nullptr; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 44100.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputMask ? inputMask() : activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    InputMask inputMask;
    juce::BigInteger activeInputs, activeOutputs;
    bool opened = false, playing = false;
};

// The device type "Test", whose one device is a TestAudioDevice (with the mask given here).
class TestAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit TestAudioDeviceType(TestAudioDevice::InputMask mask = {})
        : juce::AudioIODeviceType("Test"), inputMask(std::move(mask))
    {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool) const override { return { "Test Device" }; }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice(const juce::String&, const juce::String&) override
    {
        return new TestAudioDevice(inputMask);
    }

private:
    TestAudioDevice::InputMask inputMask;
};
