/*
 * Renders the sine into memory and passes it to a WAV writer, giving back the file, or an invalid
 * File when no writer could be made.
 */
#pragma once

#include "support/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// A stereo 32-bit WAV of a sine, for a player to load from disk.
inline juce::File writeSineWav(const juce::File& file, double sampleRate, double seconds, double hz = 1000.0,
                               float amplitude = 0.25f)
{
    file.getParentDirectory().createDirectory();
    juce::AudioBuffer<float> audio(2, (int) (seconds * sampleRate));
    Signals::sine(audio, hz, sampleRate, amplitude);
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        juce::WavAudioFormat().createWriterFor(stream.get(), sampleRate, 2, 32, {}, 0));
    if (writer == nullptr)
        return {};
    // A writer that was made owns the stream and deletes it, so keeping it here too would delete
    // it twice.
    stream.release();
    writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    return file;
}
