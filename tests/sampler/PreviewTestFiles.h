/*
 * Builds test input in memory or on disk and measures the pitch of a signal. writeWav() wraps
 * wavBytes() and puts the result in a file, randomBytes() supplies repeatable contents that are no
 * audio file, and measuredFrequency() reads a tone back from plain samples.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

// Audio files and bodies for the preview player's tests.
namespace PreviewTestFiles
{
// A WAV (32-bit float) of a sine in every channel; frequency 0 gives the constant level.
inline juce::MemoryBlock wavBytes(double rate, int numSamples, double frequency, float level, int channels = 2)
{
    juce::AudioBuffer<float> audio(channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample(c, i,
                            frequency > 0.0
                                ? level * (float) std::sin(juce::MathConstants<double>::twoPi * frequency * i / rate)
                                : level);

    juce::MemoryBlock bytes;
    {
        // The inner scope matters: the writer completes the WAV header when it is destroyed, and
        // the stream it owns then trims bytes to its final size. Returning before that would give
        // an unfinished file.
        auto* stream = new juce::MemoryOutputStream(bytes, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream, rate, (unsigned int) channels, 32, {}, 0));
        // A successful writer owns the stream and deletes it. On failure the stream stays with the
        // caller, so it is deleted here and the result is an empty block.
        if (writer == nullptr)
        {
            delete stream;
            return {};
        }
        writer->writeFromAudioSampleBuffer(audio, 0, numSamples);
    }
    return bytes;
}

inline juce::File writeWav(const juce::File& file, double rate, int numSamples, double frequency, float level,
                           int channels = 2)
{
    // Lets callers name a file in a folder that does not exist yet.
    file.getParentDirectory().createDirectory();
    const auto bytes = wavBytes(rate, numSamples, frequency, level, channels);
    file.replaceWithData(bytes.getData(), bytes.getSize());
    return file;
}

inline juce::MemoryBlock randomBytes(int size, juce::int64 seed)
{
    juce::MemoryBlock bytes((size_t) size);
    // The same seed gives the same bytes, so a failing test can be repeated.
    juce::Random random(seed);
    for (int i = 0; i < size; ++i)
        static_cast<juce::uint8*>(bytes.getData())[i] = (juce::uint8) random.nextInt(256);
    return bytes;
}

// The frequency of a tone from its upward zero crossings (interpolated), over the whole signal.
inline double measuredFrequency(const float* x, int n, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = 1; i < n; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Places the crossing between the two samples by a straight line: from -1 at i - 1 to
            // 3 at i it lies a quarter of a sample after i - 1.
            const double at = (i - 1) + (double) -x[i - 1] / (double) (x[i] - x[i - 1]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    // N crossings enclose N - 1 periods: 4 crossings over 288 samples at 48000 Hz give 3 × 48000 /
    // 288 = 500 Hz. With fewer than two there is no period to measure, and the result is 0.
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}
} // namespace PreviewTestFiles
