#include "sampler/LiveResampler.h"
#include "sampler/SimpleResampler.h"
#include "support/Meters.h"
#include "support/Signals.h"

#include <gtest/gtest.h>
#include <random>

// What every variable-speed reader of the sampler promises, whatever its filters: a steady read position,
// blocked reads that continue one another exactly, and a clean tone at full level.
namespace
{
std::vector<float> ramp(int length, float slope)
{
    std::vector<float> r((size_t) length);
    for (int k = 0; k < length; ++k)
        r[(size_t) k] = slope * (float) k;
    return r;
}

// Each reader behind one call: reads a mono source at the speeds from position and moves position on to
// where the read ended.
struct SimpleReads
{
    static constexpr double cleanResidualDb = -55.0;
    // The next block starts from a float position, which rounds.
    static constexpr float blockedTolerance = 2e-4f;
    static constexpr float wobblingTolerance = 2e-4f;

    std::vector<float> read(const std::vector<float>& source, double& position, const std::vector<float>& speeds)
    {
        std::vector<float> out(speeds.size());
        position += resampler.resample(out.data(), source.data(), (int) source.size(), (float) position,
                                       juce::Array<float>(speeds.data(), (int) speeds.size()), false);
        return out;
    }

    SimpleResampler resampler;
};

struct LiveReads
{
    static constexpr double cleanResidualDb = -50.0;
    static constexpr float blockedTolerance = 1e-6f;
    // Its anti-alias filter is redesigned at every change of speed, so under a wobbling speed the float
    // position handed on at a block edge meets a filter state that rounding has moved: measured up to 9.2e-4
    // (-61 dB) at 1.8, while steady speeds stay exact.
    static constexpr float wobblingTolerance = 1.5e-3f;

    LiveReads() { resampler.prepareToPlay(48000); }

    std::vector<float> read(const std::vector<float>& source, double& position, const std::vector<float>& speeds)
    {
        juce::AudioBuffer<float> stereo(2, (int) source.size());
        for (int c = 0; c < 2; ++c)
            stereo.copyFrom(c, 0, source.data(), (int) source.size());
        juce::AudioBuffer<float> out(2, (int) speeds.size());
        out.clear();
        position = resampler.resample_Using_Freq_Array(
            &stereo, out, juce::Array<float>(speeds.data(), (int) speeds.size()), (float) position);
        return { out.getReadPointer(0), out.getReadPointer(0) + out.getNumSamples() };
    }

    LiveResampler resampler;
};

template <typename Reads>
struct ResamplerContract : ::testing::Test
{};

using Readers = ::testing::Types<SimpleReads, LiveReads>;
TYPED_TEST_SUITE(ResamplerContract, Readers);
} // namespace

// Reading a ramp at a steady speed must advance the output by the same amount every sample: the read
// position may be delayed by the filter but must never jitter, forwards or backwards, up or down.
TYPED_TEST(ResamplerContract, SteadySpeedsTrackTheReadPositionWithoutJitter)
{
    const float slope = 0.001f;
    const auto source = ramp(4000, slope);
    for (const float speed : { 0.75f, 1.5f, 2.5f, -0.75f, -1.5f, -2.5f })
    {
        TypeParam reads;
        double position = 1999.3;
        const auto out = reads.read(source, position, std::vector<float>(500, speed));
        double worst = 0;
        for (size_t n = 100; n < out.size(); ++n)
            worst = std::max(worst, std::abs((double) (out[n] - out[n - 1]) - (double) (speed * slope)));
        EXPECT_LT(worst, 1e-5 * (double) std::abs(speed)) << "speed " << speed;
    }
}

TYPED_TEST(ResamplerContract, BlockedReadsEqualOneLongRead)
{
    const auto source = Signals::sine(3000.0, 48000.0, 8000);
    std::mt19937 random(7);
    // Steady speeds exact in binary, and speeds that wobble too little to redesign a filter (whose
    // retuning point may differ between the two reads).
    for (const bool wobbles : { false, true })
        // A vector, not a conditional over two initializer lists: their arrays would not outlive the
        // range expression.
        for (const float base :
             wobbles ? std::vector<float> { 1.8f, -1.8f, 0.6f } : std::vector<float> { 1.75f, -1.75f, 0.625f })
        {
            std::vector<float> speeds(1024, base);
            std::uniform_real_distribution<float> wobble(0.998f, 1.002f);
            if (wobbles)
                for (auto& s : speeds)
                    s = base * wobble(random);

            TypeParam whole, blocked;
            double start = 3000.0;
            const auto expected = whole.read(source, start, speeds);

            double position = 3000.0;
            for (size_t first = 0; first < speeds.size(); first += 64)
            {
                const std::vector<float> block(speeds.begin() + (long) first, speeds.begin() + (long) first + 64);
                const auto out = blocked.read(source, position, block);
                for (size_t n = 0; n < out.size(); ++n)
                    ASSERT_NEAR(out[n], expected[first + n],
                                wobbles ? TypeParam::wobblingTolerance : TypeParam::blockedTolerance)
                        << "speed " << base << (wobbles ? " wobbling" : "") << ", output " << first + n;
            }
        }
}

TYPED_TEST(ResamplerContract, OneKilohertzAtSpeedOneAndAHalfIsCleanAndAtFullLevel)
{
    const auto source = Signals::sine(1000.0, 48000.0, 12000);
    TypeParam reads;
    double position = 0.0;
    const auto out = reads.read(source, position, std::vector<float>(6000, 1.5f));

    const auto fit = Meters::fitSine(out.data() + 1000, 4800, 1500.0 / 48000.0);
    EXPECT_NEAR(20.0 * std::log10(fit.amplitude), 0.0, 0.1);
    EXPECT_LT(fit.residualDb(), TypeParam::cleanResidualDb) << "alias and distortion energy relative to the tone";
}
