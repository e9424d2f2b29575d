// The two-tap delay in slot 0 of the bundle's master chain at 48 kHz and 120 bpm, heard on noise that
// sampler 0 plays: the output correlated with the file shows the dry signal and the two taps' echoes.
#include "support/Vst3SlotRun.h"

#include "effects/delay/DelayProcessor.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double fileSeconds = 20.0;

// The same noise on both channels, so that the taps' mono sums carry it too.
void writeNoise(juce::AudioBuffer<float>& b)
{
    juce::Random random(4242);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const float v = 0.2f * random.nextFloat() - 0.1f;
        b.setSample(0, i, v);
        b.setSample(1, i, v);
    }
}

// c[L] = sum over i of y[i] x[i + L], for every L at which y lies inside x, through one FFT.
std::vector<float> correlate(const std::vector<float>& x, const std::vector<float>& y)
{
    int order = 1;
    while ((size_t) (1 << order) < x.size() + y.size())
        ++order;
    const size_t n = (size_t) 1 << order;
    juce::dsp::FFT fft(order);
    std::vector<juce::dsp::Complex<float>> a(n), b(n), fa(n), fb(n);
    for (size_t i = 0; i < x.size(); ++i)
        a[i] = x[i];
    for (size_t i = 0; i < y.size(); ++i)
        b[i] = y[i];
    fft.perform(a.data(), fa.data(), false);
    fft.perform(b.data(), fb.data(), false);
    for (size_t k = 0; k < n; ++k)
        fa[k] *= std::conj(fb[k]);
    fft.perform(fa.data(), a.data(), true);
    std::vector<float> c(x.size() - y.size());
    for (size_t l = 0; l < c.size(); ++l)
        c[l] = a[l].real();
    return c;
}
} // namespace

TEST(DelayInSlot, NoiseCorrelatesWithTheOutputAtTheTwoTapTimes)
{
    juce::AudioBuffer<float> noise(2, (int) (fileSeconds * rate));
    writeNoise(noise);
    const auto file = Vst3SlotRun::clipFile("delay-noise.wav", rate, fileSeconds, writeNoise);
    auto playing = Vst3SlotRun::startWithEffect(DelayProcessor::typeNumber, {}, file, rate, blockSize);
    ASSERT_NE(playing.fixture, nullptr);
    // Two seconds for the load and the lines to fill, then three to measure.
    Vst3SlotRun::run(*playing.fixture, (int) (2.0 * rate / blockSize), {});
    const auto y = Vst3SlotRun::run(*playing.fixture, (int) (3.0 * rate / blockSize), {});

    const std::vector<float> x(noise.getReadPointer(0), noise.getReadPointer(0) + noise.getNumSamples());
    const auto c = correlate(x, y);
    const auto strongest = [&c](long from, long to) {
        long best = juce::jmax(0L, from);
        for (long l = best; l < juce::jmin(to, (long) c.size()); ++l)
            if (std::abs(c[(size_t) l]) > std::abs(c[(size_t) best]))
                best = l;
        return best;
    };
    // The dry signal: where in the file the measured stretch starts.
    const long dry = strongest(0, (long) c.size());
    ASSERT_GT(dry, 48000 + 200) << "the stretch starts more than a second into the file";

    // An echo of d samples is the file d samples earlier; the tap filter adds its group delay on top.
    float floor = 0.0f;
    for (long l = dry - 40000; l < dry - 30000; ++l)
        floor = juce::jmax(floor, std::abs(c[(size_t) l]));
    for (const long d : { 24000L, 48000L })
    {
        SCOPED_TRACE(d);
        const long echo = strongest(dry - d - 200, dry - d + 2);
        EXPECT_GE(dry - echo, d - 1);
        EXPECT_LE(dry - echo, d + 100);
        EXPECT_GT(std::abs(c[(size_t) echo]), 3.0f * floor) << "a peak well above the correlation's floor";
    }
}
