/*
 * Checks the FFT wrapper against references worked out separately: a double-precision DFT, the
 * closed form of a sine's peak, and flat or silent spectra for the mel bands. In the tests
 * forward() runs first, its result is then read in place through getResult() or copied out, and
 * the copy feeds inverse(). The static helpers for mel bands and magnitudes need no instance and
 * take their spectrum as an argument. Random inputs come from fixed seeds, so a failure repeats
 * with the same data.
 */
#include "dsp/fft/FFTCore.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include "framework/util/ValueRanges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
// nextFloat() runs from 0 up to but not including 1, so the samples lie from -1 up to 1. The same
// n and seed give the same signal.
std::vector<float> randomSignal(int n, int seed)
{
    juce::Random random(seed);
    std::vector<float> x((size_t) n);
    for (auto& v : x)
        v = random.nextFloat() * 2.0f - 1.0f;
    return x;
}

// Bins 0 .. S/2 of the double-precision DFT, straight from its definition.
std::vector<std::complex<double>> directDft(const std::vector<float>& x)
{
    const size_t n = x.size();
    // Real input makes the upper bins mirrored conjugates of the lower ones, so n / 2 + 1 bins
    // describe the whole spectrum.
    std::vector<std::complex<double>> bins(n / 2 + 1);
    for (size_t k = 0; k < bins.size(); ++k)
    {
        std::complex<double> sum;
        for (size_t i = 0; i < n; ++i)
        {
            // The product is reduced modulo n before it is scaled, which keeps the angle within
            // one turn and the cosine and sine accurate. With n = 4096, k = 2048 and i = 4095 the
            // remainder is 2048, an angle of -pi.
            const double angle = -2.0 * juce::MathConstants<double>::pi * (double) ((k * i) % n) / (double) n;
            sum += (double) x[i] * std::complex<double>(std::cos(angle), std::sin(angle));
        }
        bins[k] = sum;
    }
    return bins;
}
} // namespace

TEST(FFTCore, SizesRoundUpToPowersOfTwoAndTheWindowIsThePeriodicHann)
{
    for (const auto& [requested, expected] :
         { std::pair { 1000, 1024 }, { 2048, 2048 }, { 0, 1 }, { -5, 1 }, { 3, 4 } })
        EXPECT_EQ(FFTCore::roundUpToPowerOfTwo(requested), expected) << requested;

    FFTCore core(4);
    ASSERT_EQ(core.getWindow().size(), 4);
    // The periodic form is 0.5 - 0.5 cos(2 pi i / 4), so the peak of 1 falls on index 2. A
    // symmetric window would end on 0 instead of 0.5.
    const float expected[] = { 0.0f, 0.5f, 1.0f, 0.5f };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(core.getWindow()[i], expected[i], 1.0e-7f) << i;

    FFTCore flat(8, false);
    for (float w : flat.getWindow())
        EXPECT_EQ(w, 1.0f);
}

TEST(FFTCore, ForwardMatchesADirectDftAndTheInverseReturnsTheInput)
{
    for (const auto& [size, roundTrip] : { std::pair { 256, 1.0e-5 }, { 4096, 1.0e-5 }, { 32768, 1.0e-4 } })
    {
        SCOPED_TRACE(size);
        FFTCore core(size);
        const auto x = randomSignal(size, size);
        core.forward(x.data(), size, false);
        std::vector<std::complex<float>> spectrum((size_t) size);
        core.copyResult(spectrum.data(), size);

        // The direct DFT takes n * (n / 2 + 1) steps: about 8.4 million at 4096 but 537 million at
        // 32768. The largest size is therefore checked by its round trip alone.
        if (size <= 4096)
        {
            const auto reference = directDft(x);
            double largest = 0.0;
            for (const auto& v : reference)
                largest = std::max(largest, std::abs(v));
            // The error is measured against the largest bin, because a bin near zero has no useful
            // relative error of its own.
            for (size_t k = 0; k < reference.size(); ++k)
                ASSERT_LT(std::abs(std::complex<double>(spectrum[k]) - reference[k]), 1.0e-4 * largest) << k;
        }

        std::vector<float> back((size_t) size);
        // Nothing is divided by the size here, so the round trip also pins that inverse() does the
        // scaling.
        core.inverse(spectrum.data(), size, back.data(), size);
        for (size_t i = 0; i < back.size(); ++i)
            ASSERT_NEAR(back[i], x[i], roundTrip) << i;
    }
}

TEST(FFTCore, AWindowedBinCentredSineHasItsPeakAtItsBin)
{
    constexpr int size = 8192;
    FFTCore core(size);
    // Bins lie 48000 / 8192 = 5.859 Hz apart, so bin 171 is about 1001.95 Hz and exactly 171
    // cycles fill the buffer.
    const auto x = Signals::sine(171.0 * 48000.0 / size, 48000.0, size);
    core.forward(x.data(), size, true);
    int peak = 0;
    for (int k = 1; k < size / 2; ++k)
        if (std::abs(core.getResult()[k]) > std::abs(core.getResult()[peak]))
            peak = k;
    EXPECT_EQ(peak, 171);
    // A unit sine gives S/2 unwindowed; the Hann window's mean of 0.5 halves it.
    EXPECT_NEAR(std::abs(core.getResult()[peak]), 2048.0f, 2048.0f * 0.005f);
}

TEST(FFTCore, TransformsAllocateNothingAndStayWithinShortBuffers)
{
    constexpr int size = 32768;
    FFTCore core(size);
    const auto x = randomSignal(size, 5);
    std::vector<std::complex<float>> spectrum((size_t) size);
    std::vector<float> back((size_t) size);
    {
        // The buffers and the core are made before the scope opens, so only the three transforms
        // are counted.
        AllocationCounter::Scope scope;
        core.forward(x.data(), size, true);
        core.copyResult(spectrum.data(), size);
        core.inverse(spectrum.data(), size, back.data(), size);
        EXPECT_EQ(scope.count(), 0u);
    }

    // Ten input samples and a three-value output: nothing is read or written beyond them.
    FFTCore small(16);
    std::vector<float> ten(10, 1.0f);
    small.forward(ten.data(), (int) ten.size(), false);
    EXPECT_FLOAT_EQ(small.getResult()[0].real(), 10.0f);
    std::vector<std::complex<float>> three(3);
    small.inverse(three.data(), (int) three.size(), back.data(), 3);
    std::vector<std::complex<float>> many(64, { 1.0f, 0.0f });
    // The core holds 16 values, so a request for 64 is cut to 16 and index 16 keeps its fill.
    small.copyResult(many.data(), (int) many.size());
    EXPECT_EQ(many[16], std::complex<float>(1.0f, 0.0f));
}

TEST(FFTCore, MelBandsOfSilenceAndOfASine)
{
    // 8192 values at 44.1 kHz: the lowest bands are narrower than one spectrum index.
    juce::Array<std::complex<float>> silence;
    silence.resize(8192);
    // The fill of 99 makes a band that is never written fail the comparison.
    std::vector<float> bands(128, 99.0f);
    FFTCore::buildMelSpec(silence, bands.data(), 128, 44100.0f, nullptr, true);
    // The first four bands cover no index and have no filled band to their left, so they stay at
    // 0. Silent bands further up read the logarithmic floor of -10.
    for (int i = 0; i < 128; ++i)
        EXPECT_FLOAT_EQ(bands[(size_t) i], i < 4 ? 0.0f : -10.0f) << i;

    // Bands 6, 7 and 10 cover no index either: they repeat their left neighbour, as a linear read shows.
    juce::Array<std::complex<float>> ones;
    ones.insertMultiple(0, { 1.0f, 0.0f }, 8192);
    std::vector<float> linear(128);
    FFTCore::buildMelSpec(ones, linear.data(), 128, 44100.0f, nullptr, false);
    for (int i : { 6, 7 })
        EXPECT_EQ(linear[(size_t) i], linear[5]) << i;
    EXPECT_EQ(linear[10], linear[9]);
    EXPECT_EQ(linear[0], 0.0f);

    constexpr int size = 8192;
    FFTCore core(size);
    const auto x = Signals::sine(1000.0, 48000.0, size, 0.5);
    core.forward(x.data(), size, true);
    juce::Array<std::complex<float>> spectrum(core.getResult(), size);
    juce::Array<float> phases;
    phases.resize(128);
    FFTCore::buildMelSpec(spectrum, bands.data(), 128, 48000.0f, &phases, true);
    int loudest = 0, nearest = 0;
    for (int i = 0; i < 128; ++i)
    {
        if (bands[(size_t) i] > bands[(size_t) loudest])
            loudest = i;
        // The expected band is searched for through AudioSpectrumMel, so the test follows that
        // range if it changes.
        const auto centre = [](int band) { return AudioSpectrumMel.convertFrom0to1((float) band / 128.0f); };
        if (std::abs(centre(i) - 1000.0f) < std::abs(centre(nearest) - 1000.0f))
            nearest = i;
    }
    EXPECT_EQ(loudest, nearest);
    for (float p : phases)
        ASSERT_TRUE(std::isfinite(p));
}

// Four at a time and the rest one by one: every length gives magnitude() of each value, and nothing past n.
TEST(FFTCore, MagnitudesOfABlockAreThoseOfEachValue)
{
    juce::Random random(11);
    std::vector<std::complex<float>> x(37);
    for (auto& v : x)
        v = { random.nextFloat() * 200.0f - 100.0f, random.nextFloat() * 2.0e-3f - 1.0e-3f };
    x[5] = {};
    // The lengths cover no value, a rest alone, one full block of four, a block with a rest, and
    // 37 as nine blocks and one over.
    for (int n : { 0, 1, 3, 4, 5, 8, 37 })
    {
        // One extra element holds -1, which no magnitude can be, so a write past n shows.
        std::vector<float> out((size_t) n + 1, -1.0f);
        FFTCore::magnitudes(x.data(), out.data(), n);
        for (int k = 0; k < n; ++k)
            ASSERT_EQ(out[(size_t) k], FFTCore::magnitude(x[(size_t) k])) << n << " " << k;
        EXPECT_EQ(out[(size_t) n], -1.0f) << n;
    }
}
