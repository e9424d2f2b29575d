/*
 * Checks the FFT for real input against the full complex transform, which serves as the reference.
 * Both get the same samples, count and window flag, but this one writes straight into the caller's
 * buffer, up to the number of values asked for.
 */
#include "dsp/fft/FFTCore.h"
#include "dsp/fft/RealFFTCore.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace
{
std::vector<float> randomSignal(int n, int seed)
{
    juce::Random random(seed);
    std::vector<float> x((size_t) n);
    for (auto& v : x)
        v = random.nextFloat() * 2.0f - 1.0f;
    return x;
}
} // namespace

// The half-size route gives the full-size complex transform's spectrum, windowed or not, for every size
// down to one, with a short input zero-padded and the upper half mirrored.
TEST(RealFFTCore, MatchesTheFullComplexTransform)
{
    // Each row gives size, sample count and window. Sizes 1 and 2 are the edges of halving, and
    // rows with 3 of 4 and 700 of 1024 samples test the zero padding.
    for (const auto& [size, count, window] : { std::tuple { 1, 1, false },
                                               { 2, 2, false },
                                               { 4, 3, true },
                                               { 16, 16, true },
                                               { 1024, 700, false },
                                               { 8192, 8192, true },
                                               { 32768, 32768, true } })
    {
        SCOPED_TRACE(size);
        const auto x = randomSignal(count, size);
        FFTCore full(size);
        full.forward(x.data(), count, window);
        RealFFTCore real(size);
        // The fill of 99 makes an unwritten value fail the comparison.
        std::vector<std::complex<float>> spectrum((size_t) size, { 99.0f, 99.0f });
        real.forward(x.data(), count, window, spectrum.data(), size);

        double largest = 0.0;
        for (int k = 0; k < size; ++k)
            largest = std::max(largest, (double) std::abs(full.getResult()[k]));
        for (int k = 0; k < size; ++k)
        {
            // The absolute part of the limit keeps it above zero even when the whole spectrum is
            // tiny.
            ASSERT_LT(std::abs(spectrum[(size_t) k] - full.getResult()[k]), 1.0e-5 * largest + 1.0e-6) << k;
        }
        // For real input the value at S/2 is a plain alternating sum and must be exactly real. At
        // size 1 that index would be 0, so there is no separate middle to check.
        if (size > 1)
        {
            EXPECT_EQ(spectrum[(size_t) size / 2].imag(), 0.0f);
        }
    }
}

TEST(RealFFTCore, AllocatesNothingAndWritesOnlyTheValuesAskedFor)
{
    constexpr int size = 32768;
    RealFFTCore core(size);
    EXPECT_EQ(RealFFTCore(1000).getSize(), 1024);
    const auto x = randomSignal(size, 3);
    std::vector<std::complex<float>> spectrum((size_t) size);
    {
        AllocationCounter::Scope scope;
        core.forward(x.data(), size, true, spectrum.data(), size);
        EXPECT_EQ(scope.count(), 0u);
    }

    RealFFTCore small(16);
    std::vector<std::complex<float>> some(12, { 7.0f, 7.0f });
    small.forward(x.data(), 16, false, some.data(), 10);
    EXPECT_EQ(some[10], std::complex<float>(7.0f, 7.0f));
    EXPECT_EQ(std::conj(some[9]), some[16 - 9] + std::complex<float>()) << "above S/2 the mirrored conjugate";
    // A null target and a count of zero must both be accepted; the calls pass by returning.
    small.forward(x.data(), 16, false, nullptr, 16);
    small.forward(x.data(), 16, false, some.data(), 0);
}
