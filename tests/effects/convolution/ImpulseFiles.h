#pragma once

#include "effects/convolution/ConvolutionProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <thread>
#include <vector>

// Impulse-response files and a bare run of the engine for the convolution tests.
namespace ImpulseFiles
{
// Writes the buffer as a WAV file (32-bit float unless bits says otherwise) and returns the file.
inline juce::File write(const juce::File& file, const juce::AudioBuffer<float>& samples, double rate, int bits = 32)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        new juce::FileOutputStream(file), rate, (unsigned int) samples.getNumChannels(), bits, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer(samples, 0, samples.getNumSamples());
    return file;
}

// One channel of noise decaying by 40 dB over its length, its first and last samples at the envelope so
// that nothing is trimmed.
inline juce::AudioBuffer<float> decayingNoise(int length, juce::int64 seed = 7)
{
    juce::AudioBuffer<float> b(1, length);
    juce::Random random(seed);
    for (int i = 0; i < length; ++i)
    {
        const float envelope = std::pow(0.01f, (float) i / (float) length);
        const float v = i == 0 || i == length - 1 ? 1.0f : 2.0f * random.nextFloat() - 1.0f;
        b.setSample(0, i, envelope * v);
    }
    return b;
}

// A channel with a single 1 at the given position.
inline juce::AudioBuffer<float> unitImpulse(int length = 1, int position = 0, int channels = 1)
{
    juce::AudioBuffer<float> b(channels, length);
    b.clear();
    b.setSample(0, position, 1.0f);
    return b;
}

// The engine prepared as an owner would (shared rates first), run block by block on its own block.
class EngineRun
{
public:
    EngineRun(ConvolutionProcessor& e, double rate, int block) : engine(e), blockSize(block), buffer(2, block)
    {
        e.getSharedData().setDeviceSampleRate(rate);
        e.getSharedData().setInternalSampleRate((float) rate);
        e.prepareToPlay(rate, block);
    }

    // Processes one block in place (the engine's own block, as its owner's pipeline calls it).
    void process(juce::AudioBuffer<float>& b)
    {
        juce::MidiBuffer midi;
        engine.processBlock_internal(b, midi);
    }

    // Runs blocks of silence until the engine holds a response of the given size; false after 5 s.
    bool waitForSize(int size)
    {
        for (int tries = 0; tries < 5000; ++tries)
        {
            buffer.clear();
            process(buffer);
            if (engine.getCurrentIRSize() == size)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    ConvolutionProcessor& engine;
    int blockSize;
    juce::AudioBuffer<float> buffer;
};
} // namespace ImpulseFiles
