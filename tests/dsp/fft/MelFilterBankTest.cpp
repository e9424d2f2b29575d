/*
 * Compares a mel bank prepared once with FFTCore::buildMelSpec on the same spectra and requires
 * identical results. prepare() fixes the size, band count and rate and has to come before apply().
 * apply() receives a bare pointer without a length, so the spectrum must have the prepared size.
 */
#include "dsp/fft/FFTCore.h"
#include "dsp/fft/MelFilterBank.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

// The prepared bank gives buildMelSpec's bands and phases to the bit: sizes whose lowest bands cover no
// index, rates, band counts, linear and logarithmic, a spectrum with a NaN and one of silence.
TEST(MelFilterBank, GivesTheBandsOfBuildMelSpecExactly)
{
    // The last rows cover a single band and a rate of zero, where both routes must still agree.
    for (const auto& [size, bands, rate] : { std::tuple { 8192, 128, 44100.0f },
                                             { 16384, 128, 96000.0f },
                                             { 1024, 40, 48000.0f },
                                             { 256, 128, 48000.0f },
                                             { 64, 1, 22050.0f },
                                             { 4096, 128, 0.0f } })
    {
        // Content 0 is random, 1 is the same kind of noise with one NaN, and 2 is silence.
        for (int content = 0; content < 3; ++content)
        {
            SCOPED_TRACE(juce::String(size) + " " + juce::String(bands) + " " + juce::String(rate) + " "
                         + juce::String(content));
            juce::Random random(size + content);
            juce::Array<std::complex<float>> spectrum;
            for (int k = 0; k < size; ++k)
                spectrum.add(content == 2 ? std::complex<float>()
                                          : std::complex<float>(random.nextFloat() - 0.5f, random.nextFloat() - 0.5f));
            if (content == 1)
                spectrum.set(size / 5, { std::numeric_limits<float>::quiet_NaN(), 0.0f });

            MelFilterBank bank;
            bank.prepare(size, bands, rate);
            ASSERT_TRUE(bank.isPreparedFor(size, bands, rate));
            // A rate only 1 Hz away counts as a different setup, so the caller has to prepare
            // again.
            EXPECT_FALSE(bank.isPreparedFor(size, bands, rate + 1.0f));
            for (bool logarithmic : { true, false })
            {
                // The fills of 99 and 5 expose a band or phase that apply() leaves unwritten.
                std::vector<float> expected((size_t) bands), actual((size_t) bands, 99.0f);
                juce::Array<float> expectedPhases, actualPhases;
                expectedPhases.resize(bands);
                actualPhases.insertMultiple(0, 5.0f, bands);
                FFTCore::buildMelSpec(spectrum, expected.data(), bands, rate, &expectedPhases, logarithmic);
                {
                    // The scope encloses apply() alone, so prepare() stays free to allocate.
                    AllocationCounter::Scope scope;
                    bank.apply(spectrum.begin(), actual.data(), &actualPhases, logarithmic);
                    EXPECT_EQ(scope.count(), 0u);
                }
                // Equal, or NaN on both sides (the phase of a band that sums a NaN).
                const auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
                for (int i = 0; i < bands; ++i)
                {
                    ASSERT_TRUE(same(actual[(size_t) i], expected[(size_t) i])) << i;
                    ASSERT_TRUE(same(actualPhases[i], expectedPhases[i])) << i;
                }
            }
        }
    }
}
