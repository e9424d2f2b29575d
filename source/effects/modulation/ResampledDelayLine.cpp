#include "effects/modulation/ResampledDelayLine.h"

#include <algorithm>
#include <cmath>

namespace
{
double wrapped(double position, double length) noexcept
{
    const double p = std::fmod(position, length);
    return p < 0.0 ? p + length : p;
}

double finiteOrZero(double value) noexcept { return std::isfinite(value) ? value : 0.0; }
} // namespace

void ResampledDelayLine::prepare(int lineLength, int maxBlockSize, bool antiAliasing)
{
    const int length = juce::jmax(1, lineLength);
    const int block = juce::jmax(1, maxBlockSize);
    if (line.getNumSamples() != length)
        line.setSize(2, length);
    line.clear();
    wet.setSize(2, block);
    wet.clear();
    speeds.assign((size_t) block, 0.0f);

    antiAlias = antiAliasing;
    filtering = antiAliasing;
    for (auto& r : resamplers)
    {
        r.setAntiAliasing(antiAliasing);
        r.reset(0.0f);
    }
    writePosition = readPosition = previousDepth = 0.0;
    lastLength = 0;
}

void ResampledDelayLine::clearAudio() noexcept
{
    line.clear();
    wet.clear();
    filtering = antiAlias;
    for (auto& r : resamplers)
    {
        r.setAntiAliasing(antiAlias);
        r.reset(0.0f);
    }
    writePosition = readPosition = previousDepth = 0.0;
    lastLength = 0;
}

void ResampledDelayLine::write(const juce::AudioBuffer<float>& input, int n) noexcept
{
    const int length = line.getNumSamples();
    int w = (int) writePosition;
    if (w >= length)
        w %= length;

    for (int c = 0; c < juce::jmin(2, input.getNumChannels()); ++c)
    {
        const float* in = input.getReadPointer(c);
        float* out = line.getWritePointer(c);
        // The block may be longer than the line only in a degenerate set-up; each sample still lands once.
        for (int done = 0; done < n;)
        {
            const int start = (w + done) % length;
            const int count = juce::jmin(n - done, length - start);
            // A non-finite input sample would sit in the line, and in the anti-alias state, for good.
            for (int k = 0; k < count; ++k)
                out[start + k] = std::isfinite(in[done + k]) ? in[done + k] : 0.0f;
            done += count;
        }
    }
}

void ResampledDelayLine::process(const juce::AudioBuffer<float>& input, const float* lfo, double targetDepth,
                                 int n) noexcept
{
    n = juce::jmin(n, (int) speeds.size());
    if (n <= 0)
        return;

    const double length = line.getNumSamples();
    write(input, n);

    // The read position is kept in the write position's frame (it may lie below 0 after a wrap), so that
    // the speeds never jump by a line length and the anti-alias stage only ever sees the real increments.
    const double depth = finiteOrZero(targetDepth);
    double read = readPosition;

    // A depth at rest needs no ramp: the ramp's term is then exactly 0, and its division is spared.
    const bool ramping = depth != previousDepth;
    for (int i = 0; i < n; ++i)
    {
        const double d = ramping ? previousDepth + (depth - previousDepth) * i / n : previousDepth;
        const double target = d * finiteOrZero((double) lfo[i]) + (writePosition + i - d);
        // Each speed is stored as a float; the read advances by what the resampler will add, so the rounding
        // of one speed is made good by the next instead of piling up over the block.
        speeds[(size_t) i] = (float) (target - read);
        read += (double) speeds[(size_t) i];
    }

    // A block read at speed 1 throughout (no depth) copies the line one sample late: nothing can alias, so
    // the anti-alias stage steps aside rather than colour the copy. It comes back settled on the last
    // output, so the first moving block does not click.
    if (antiAlias)
    {
        const bool still = std::all_of(speeds.begin(), speeds.begin() + n, [](float v) { return v == 1.0f; });
        if (still == filtering)
        {
            filtering = ! still;
            for (int c = 0; c < 2; ++c)
            {
                resamplers[c].setAntiAliasing(filtering);
                if (filtering)
                    resamplers[c].reset(wet.getSample(c, juce::jmax(0, lastLength - 1)));
            }
        }
    }

    // Both channels are read at the same positions and speeds: side by side, their filters overlap.
    SimpleResampler::resamplePair(resamplers[0], resamplers[1], wet.getWritePointer(0), wet.getWritePointer(1),
                                  line.getReadPointer(0), line.getReadPointer(1), line.getNumSamples(),
                                  wrapped(readPosition, length), speeds.data(), n, true);

    const double newWrite = std::fmod(writePosition + n, length);
    readPosition = read - (writePosition + n - newWrite);
    // A lag longer than the line reads the line's own wrap: keep the frame within one length.
    if (readPosition <= -length || readPosition >= length)
        readPosition = wrapped(readPosition, length);
    writePosition = newWrite;
    previousDepth = depth;
    lastLength = n;
}
