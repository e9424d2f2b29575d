#pragma once

#include "effects/dynamics/Compressor.h"
#include "support/AllocationCounter.h"
#include "support/EffectHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// A compressor run through its own pipeline on blocks of any channel count (the harness sets the shared
// rates and the transport, the rig feeds the blocks), with the allocations of every block counted.
struct CompressorRig
{
    // The input: channel c at sample index i (counted from the first block run).
    using Input = std::function<float(int channel, long index)>;

    std::unique_ptr<CompressorProcessor> owned = std::make_unique<CompressorProcessor>();
    CompressorProcessor& comp = *owned;
    EffectHarness harness { comp };
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    long position = 0;
    std::size_t allocations = 0;
    double rate = 48000.0;
    int blockSize = 512;

    CompressorRig(double sampleRate = 48000.0, int block = 512) { prepare(sampleRate, block); }

    void prepare(double sampleRate, int block)
    {
        rate = sampleRate;
        blockSize = block;
        harness.prepare(sampleRate, block);
        midi.ensureSize(4096);
    }

    void set(int index, float plain) { comp.getMidiParam(index)->setParamValue(plain); }

    // The plain settings most cases start from: hard knee, RMS, no detector equaliser.
    void plain(float threshold, float ratio)
    {
        set(CompressorProcessor::thresholdIndex, threshold);
        set(CompressorProcessor::ratioIndex, ratio);
        set(CompressorProcessor::kneeIndex, 0.0f);
        set(CompressorProcessor::usePeakIndex, 0.0f);
        set(CompressorProcessor::enableEqIndex, 0.0f);
    }

    // Runs numSamples in blocks; returns every channel of the output.
    std::vector<std::vector<float>> run(long numSamples, int channels, const Input& input)
    {
        std::vector<std::vector<float>> out((size_t) channels);
        for (long done = 0; done < numSamples; done += blockSize)
        {
            const int n = (int) std::min<long>(blockSize, numSamples - done);
            buffer.setSize(channels, n, false, false, true);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample(c, i, input ? input(c, position + i) : 0.0f);
            midi.clear();
            {
                AllocationCounter::Scope scope;
                comp.getSharedPlayHead().updateFromDAW(&harness.getPlayHead());
                comp.processBlock(buffer, midi);
                allocations += scope.count();
            }
            harness.getPlayHead().advance(n);
            position += n;
            for (int c = 0; c < channels; ++c)
                out[(size_t) c].insert(out[(size_t) c].end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + n);
        }
        return out;
    }

    // A sine of the given RMS level in dBFS at a frequency, the same on every channel.
    static Input sine(double hz, double rate, double rmsDb)
    {
        const double amplitude = std::sqrt(2.0) * std::pow(10.0, rmsDb / 20.0);
        return [=](int, long i) {
            return (float) (amplitude * std::sin(juce::MathConstants<double>::twoPi * hz * (double) i / rate));
        };
    }

    // RMS in dBFS of y over [from, to) seconds.
    double rmsDb(const std::vector<float>& y, double from, double to) const
    {
        const auto first = (size_t) (from * rate), last = std::min(y.size(), (size_t) (to * rate));
        double sum = 0.0;
        for (size_t i = first; i < last; ++i)
            sum += (double) y[i] * (double) y[i];
        return 10.0 * std::log10(std::max(sum / (double) (last - first), 1.0e-30));
    }
};
