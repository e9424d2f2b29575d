#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <utility>
#include <vector>

// Measurements of test output, shared by the tests and the benchmarks. Channel -1 means all channels together.
namespace Meters
{
float rms(const juce::AudioBuffer<float>& buffer, int channel = -1);
float peak(const juce::AudioBuffer<float>& buffer, int channel = -1);

// Gain of output relative to input at one frequency, by correlating both with a sine and cosine at that
// frequency (a single-bin DFT). Use whole periods, or many of them, for a clean reading.
double gainAt(const float* input, const float* output, int numSamples, double frequency, double sampleRate);
double gainInDecibelsAt(const float* input, const float* output, int numSamples, double frequency, double sampleRate);

struct SampleHealth
{
    int nans = 0;
    int infinities = 0;
    int subnormals = 0;

    bool allClean() const { return nans == 0 && infinities == 0 && subnormals == 0; }
    SampleHealth& operator+=(const SampleHealth& other);
};

SampleHealth health(const juce::AudioBuffer<float>& buffer);

struct SineFit
{
    double amplitude = 0.0;      // of the component at the fitted frequency
    double residualEnergy = 0.0; // everything else, summed over the samples
    double totalEnergy = 0.0;

    // Energy outside the fitted tone relative to the tone, in dB (the alias and distortion level).
    double residualDb() const;
};

// Least-squares fit of a sine and a cosine at a known frequency (cycles per sample) to x[0, count).
SineFit fitSine(const float* x, int count, double cyclesPerSample);
// Gain in dB of a tone of known frequency in out relative to an input tone of amplitude inputAmplitude.
double gainDbAt(const float* out, int count, double cyclesPerSample, double inputAmplitude = 1.0);
double energy(const float* x, int count);

// Amplitude of one frequency in the tail of a signal, over a window of whole cycles.
double toneAmplitude(const std::vector<float>& y, double frequency, double sampleRate, double windowSeconds);
double toDb(double gain);
// The mean power of each bin over Hann frames of 2^order samples that overlap by half, from sample `from` on:
// the same for two runs of one steady signal whatever the offset between them.
std::vector<double> meanPowerSpectrum(const std::vector<float>& y, int order, size_t from = 0);
// The strongest frequency of a Hann-windowed 8192-point spectrum at the end of y (a shorter y padded with
// zeros), and the bin width.
std::pair<double, double> dominantFrequency(const std::vector<float>& y, double sampleRate);
// The peak of y from the sample given on, in dB.
double peakDb(const std::vector<float>& y, size_t from);
// The mean power of y in dB (-240 dB for silence).
double meanPowerDb(const std::vector<float>& y);
// Steady-state gain in dB of a mono processor fed a sine (unit amplitude unless given) in blocks.
double sineGainDb(const std::function<void(float*, int)>& processBlock, double frequency, double sampleRate,
                  int blockSize = 512, float amplitude = 1.0f);
// The largest jump between neighbouring samples, the first measured from previous.
float maxStep(const float* y, int n, float previous);

// The playback speed of a quadrature pair (sin on the left, cos on the right, toneHz at speed 1) as it
// plays: the pair's phase advance over each window divided by the tone's, one value per whole window.
// It reads only the angle of the pair, so gain, crossfades and limiting do not move it.
std::vector<double> quadratureSpeed(const float* left, const float* right, int numSamples, double sampleRate,
                                    double toneHz, double windowSeconds = 0.001);
} // namespace Meters
