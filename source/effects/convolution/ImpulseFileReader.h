#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Reads an impulse response from an audio file that may come from anywhere (a download, a saved path, a
// user's folder): the first channel only, at most a given number of samples, with every failure named.
// A file it accepts holds finite samples, at least one of them above the silence threshold, at a rate a
// response can be resampled from. Runs on the calling thread; never on the audio thread.
namespace ImpulseFileReader
{
// Quieter than this everywhere counts as silent (-80 dB, the level below which responses are trimmed).
inline constexpr float silenceThreshold = 1.0e-4f;
// Bounds that keep a damaged header from asking for absurd work: rates a response may be read at, the
// channel count of a frame, and the longest stretch of the file's own time that is read.
inline constexpr double lowestRate = 8000.0, highestRate = 768000.0;
inline constexpr unsigned int mostChannels = 64;
inline constexpr double longestSeconds = 10.0;

struct Response
{
    juce::Result result = juce::Result::ok();
    juce::AudioBuffer<float> samples; // one channel
    double sampleRate = 0.0;
};

// At most maxSamples samples of the file's first channel. A failed result names the file and the reason:
// "not found", "not a readable audio file" (with what is wrong with it) or "silent".
Response read(const juce::File& file, juce::int64 maxSamples);
} // namespace ImpulseFileReader
