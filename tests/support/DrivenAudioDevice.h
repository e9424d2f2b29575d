#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <vector>

// An audio interface "Test Interface" of the device type "Driven", with inputs "In 1" to "In 4" and outputs
// "Out 1" and "Out 2", at 44100 or 48000 Hz and 256 or 512 samples (44100 and 512 by default). It needs no
// hardware and has no thread: it starts and stops its callback as a device does, and the test runs the
// callback's blocks itself, on its own thread, with process().
class DrivenAudioDevice : public juce::AudioIODevice
{
public:
    static inline const juce::String typeName { "Driven" }, deviceName { "Test Interface" };

    // Writes one block of an active input (its index among the device's inputs) into data.
    using Input = std::function<void(int inputChannel, float* data, int numSamples)>;
    // Reads one block of the active outputs.
    using Output = std::function<void(const std::vector<std::vector<float>>& outputs)>;

    DrivenAudioDevice() : juce::AudioIODevice(deviceName, typeName) {}
    ~DrivenAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "In 1", "In 2", "In 3", "In 4" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open(const juce::BigInteger& inputs, const juce::BigInteger& outputs, double sampleRate,
                      int bufferSize) override
    {
        activeInputs = inputs;
        activeInputs.setRange(4, activeInputs.getHighestBit() + 1, false);
        activeOutputs = outputs;
        activeOutputs.setRange(2, activeOutputs.getHighestBit() + 1, false);
        rate = sampleRate > 0.0 ? sampleRate : 44100.0;
        blockSize = bufferSize > 0 ? bufferSize : 512;
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start(juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback == nullptr || callback == newCallback)
            return;
        stop();
        newCallback->audioDeviceAboutToStart(this);
        callback = newCallback;
    }
    void stop() override
    {
        if (auto* stopping = callback)
        {
            callback = nullptr;
            stopping->audioDeviceStopped();
        }
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // Runs numBlocks blocks of the current size through the callback (nothing while stopped); inputs that
    // input does not write are silent. False when the device was not playing.
    bool process(int numBlocks, const Input& input = {}, const Output& output = {})
    {
        if (callback == nullptr)
            return false;
        const int numIns = activeInputs.countNumberOfSetBits(), numOuts = activeOutputs.countNumberOfSetBits();
        std::vector<std::vector<float>> ins((size_t) numIns, std::vector<float>((size_t) blockSize));
        std::vector<std::vector<float>> outs((size_t) numOuts, std::vector<float>((size_t) blockSize));
        std::vector<const float*> inPointers;
        std::vector<float*> outPointers;
        for (auto& channel : ins)
            inPointers.push_back(channel.data());
        for (auto& channel : outs)
            outPointers.push_back(channel.data());

        for (int b = 0; b < numBlocks && callback != nullptr; ++b)
        {
            int index = 0;
            for (int physical = 0; physical < 4; ++physical)
                if (activeInputs[physical])
                {
                    auto& channel = ins[(size_t) index++];
                    std::fill(channel.begin(), channel.end(), 0.0f);
                    if (input)
                        input(physical, channel.data(), blockSize);
                }
            callback->audioDeviceIOCallbackWithContext(inPointers.data(), numIns, outPointers.data(), numOuts,
                                                       blockSize, {});
            if (output)
                output(outs);
        }
        return true;
    }

private:
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger activeInputs, activeOutputs;
    double rate = 44100.0;
    int blockSize = 512;
    bool opened = false;
};

// The device type "Driven", whose one device is a DrivenAudioDevice.
class DrivenAudioDeviceType : public juce::AudioIODeviceType
{
public:
    DrivenAudioDeviceType() : juce::AudioIODeviceType(DrivenAudioDevice::typeName) {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool) const override { return { DrivenAudioDevice::deviceName }; }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String& inputName) override
    {
        const auto name = outputName.isNotEmpty() ? outputName : inputName;
        return name == DrivenAudioDevice::deviceName ? new DrivenAudioDevice() : nullptr;
    }
};
