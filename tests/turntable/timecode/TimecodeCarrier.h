#pragma once

#include "turntable/timecode/TimecodeReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

// A synthetic control-record signal: left sin(2 pi f t), right a quarter cycle ahead (forward) or behind,
// with optional noise, rumble and level changes. The phase runs on across blocks and frequency changes.
// Header-only so that the benchmark binary measures with the same signal.
struct TimecodeCarrier
{
    double sampleRate = 44100.0;
    double frequency = 1200.0; // Hz of the tone as it leaves the record
    bool rightAhead = true;
    float amplitude = 0.5f;
    float noiseRms = 0.0f; // white noise added to each channel
    float rumble = 0.0f;   // amplitude of a low rumble added to both channels
    double rumbleHz = 12.0;

    // The tone a format's carrier makes at a signed speed (negative speeds and negative carriers flip the
    // channels' phase relation).
    void setSpeed(TimecodeReader::VinylType type, double speed)
    {
        const double carrier = TimecodeReader::getCarrierFrequency(type);
        frequency = std::abs(carrier * speed);
        rightAhead = carrier * speed > 0.0;
    }

    void render(float* left, float* right, int numSamples)
    {
        constexpr double twoPi = juce::MathConstants<double>::twoPi;
        const double quarter = rightAhead ? 0.25 : -0.25;
        for (int i = 0; i < numSamples; ++i)
        {
            const double bed = static_cast<double>(rumble) * std::sin(twoPi * rumblePhase);
            left[i] = static_cast<float>(static_cast<double>(amplitude) * std::sin(twoPi * phase) + bed) + noise();
            right[i] = static_cast<float>(static_cast<double>(amplitude) * std::sin(twoPi * (phase + quarter)) + bed)
                       + noise();
            phase += frequency / sampleRate;
            phase -= std::floor(phase);
            rumblePhase += rumbleHz / sampleRate;
            rumblePhase -= std::floor(rumblePhase);
        }
    }

    void render(juce::AudioBuffer<float>& buffer)
    {
        render(buffer.getWritePointer(0), buffer.getWritePointer(1), buffer.getNumSamples());
    }

private:
    float noise()
    {
        // A sum of four uniform values is close enough to Gaussian; its RMS is 2 * sqrt(1/12) times the scale.
        if (noiseRms == 0.0f)
            return 0.0f;
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
            sum += random.nextFloat() - 0.5f;
        return sum * noiseRms * 1.7320508f;
    }

    double phase = 0.0;
    double rumblePhase = 0.0;
    juce::Random random { 20261219 };
};

// Runs a reader over a carrier block by block and keeps what it made.
struct TimecodeRun
{
    std::vector<float> speed;                            // the speed arrays, one after another
    std::vector<TimecodeReader::FreqMeasurement> events; // sample indices counted from the run's start

    void process(TimecodeReader& reader, TimecodeCarrier& carrier, int numSamples, int blockSize)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        for (int done = 0; done < numSamples; done += blockSize)
        {
            const int n = juce::jmin(blockSize, numSamples - done);
            buffer.setSize(2, n, false, false, true);
            carrier.render(buffer);
            processBuffer(reader, buffer);
        }
    }

    void processBuffer(TimecodeReader& reader, juce::AudioBuffer<float>& buffer)
    {
        const int start = static_cast<int>(speed.size());
        reader.processBlock(buffer.getArrayOfWritePointers(), buffer.getNumSamples());
        const auto& array = reader.getFreqArray();
        speed.insert(speed.end(), array.begin(), array.end());
        for (auto event : reader.getMeasurements())
        {
            event.sampleIndex += static_cast<float>(start);
            events.push_back(event);
        }
    }
};

// Seconds from a speed step until the decoded speed stays within 1 % of the new speed.
inline double settleSeconds(const std::vector<float>& speed, size_t stepAt, float target, double sampleRate)
{
    size_t lastOutside = stepAt;
    for (size_t i = stepAt; i < speed.size(); ++i)
        if (std::abs(speed[i] - target) > 0.01f * std::abs(target))
            lastOutside = i + 1;
    return static_cast<double>(lastOutside - stepAt) / sampleRate;
}

// Standard deviation of the values from `from` on, relative to their mean.
inline double relativeDeviation(const std::vector<float>& speed, size_t from)
{
    double sum = 0.0, squares = 0.0;
    const auto n = static_cast<double>(speed.size() - from);
    for (size_t i = from; i < speed.size(); ++i)
        sum += static_cast<double>(speed[i]);
    const double mean = sum / n;
    for (size_t i = from; i < speed.size(); ++i)
        squares += (static_cast<double>(speed[i]) - mean) * (static_cast<double>(speed[i]) - mean);
    return std::sqrt(squares / n) / std::abs(mean);
}

// The settle time of a step from 1.0 to 1.1, and the jitter at 1.0 and at -1.0 with noise 60 dB below the
// carrier, with the decoder set up as a vinyl input runs it (band filters and control filter on). Speeds
// within 0.001 of 1.0 are snapped to it, so the jitter backwards shows what the timing itself does.
struct TimecodeFigures
{
    double settleMs = 0.0;
    double jitterPercent = 0.0;
    double reverseJitterPercent = 0.0;
};

inline TimecodeFigures measureTimecodeFigures(TimecodeReader::VinylType type, double sampleRate, int blockSize)
{
    const int second = static_cast<int>(sampleRate);
    auto decode = [&](double speed, double stepTo, float noiseRelative) {
        TimecodeReader reader;
        reader.prepareToPlay(sampleRate, blockSize);
        reader.setType(type);
        TimecodeCarrier carrier;
        carrier.sampleRate = sampleRate;
        carrier.setSpeed(type, speed);
        carrier.noiseRms = carrier.amplitude / std::sqrt(2.0f) * noiseRelative;
        TimecodeRun run;
        run.process(reader, carrier, second / 2, blockSize);
        carrier.setSpeed(type, stepTo);
        run.process(reader, carrier, second / 2, blockSize);
        return run.speed;
    };

    const auto half = static_cast<size_t>(second / 2);
    TimecodeFigures figures;
    figures.settleMs = 1000.0 * settleSeconds(decode(1.0, 1.1, 0.0f), half, 1.1f, sampleRate);
    figures.jitterPercent = 100.0 * relativeDeviation(decode(1.0, 1.0, 0.001f), half);
    figures.reverseJitterPercent = 100.0 * relativeDeviation(decode(-1.0, -1.0, 0.001f), half);
    return figures;
}
