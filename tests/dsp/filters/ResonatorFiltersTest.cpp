/*
 * Tests three filters that ring at a pitch: a chord of peaks and two feedback combs. Pitch is
 * measured from the spectrum of an impulse response as well as read from getters, since a getter
 * can be right while the loop rings elsewhere. Stability is tested with a burst of noise followed
 * by silence, where the output must stay finite and bounded and then die away.
 */
#include "dsp/filters/PreparedFilter.h"
#include "dsp/filters/ResonatorFilters.h"
#include "dsp/filters/StrongestLineFrequency.h"
#include "support/Meters.h"

#include <gtest/gtest.h>

#include <random>

using namespace Meters;

namespace
{
// Follows the call order of makeTopology but returns the concrete type, whose getters the tests
// need.
template <typename Topology>
std::unique_ptr<Topology> make(double rate, int type, float cutoff, float resonance, float drive, float order)
{
    auto t = std::make_unique<Topology>();
    t->prepare({ rate, 512, 1 });
    t->reset();
    t->setFilterType((FilterType) type);
    t->forceFullUpdate();
    t->setFilterParams(cutoff, resonance, drive, order);
    return t;
}

// The fixed default seed repeats the same sequence on each run, so a failure can be reproduced.
std::vector<float> noise(int length, float amplitude, unsigned seed = 5)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> x((size_t) length);
    for (auto& v : x)
        v = uniform(random);
    return x;
}
} // namespace

TEST(MultiPeakFilter, RingsOnAMajorChordAndReadsDriveRaw)
{
    // The chord is the root times 1, 1.25, 1.5 and 2. Search windows of 4 % either side do not
    // overlap, so one strong line cannot stand in for its neighbour.
    constexpr double rate = 48000.0;
    auto t = make<MultiPeakFilter>(rate, BP, 220, 10, 1, 12);
    const auto ir = impulseResponse([&](float x) { return t->processSample(x); }, 1 << 17, 0.01f);
    for (double expected : { 220.0, 275.0, 330.0, 440.0 })
        EXPECT_NEAR(spectralPeakHz(ir, rate, expected * 0.96, expected * 1.04), expected, expected * 0.015);

    // The octave is clamped on its own once the root passes 0.24 fs.
    auto high = make<MultiPeakFilter>(rate, BP, 0.3f * (float) rate, 1, 1, 12);
    // The root is 14400 Hz, so its octave would be 28800 Hz, above Nyquist; it is held at 23040 Hz
    // while the root stays put.
    EXPECT_FLOAT_EQ(high->getPeakFrequency(3), 0.48f * (float) rate);
    EXPECT_FLOAT_EQ(high->getPeakFrequency(0), 0.3f * (float) rate);

    // Drive 0 is an input gain of 0.1 before the saturator and again after it.
    auto quiet = make<MultiPeakFilter>(rate, LP, 1000, 0.707f, 0, 12);
    EXPECT_FLOAT_EQ(quiet->getDriveGain(), 0.1f);
    // Two gains of 0.1 make 0.01, which is -40 dB. The 50 Hz tone lies far below the cutoff and is
    // small enough to keep the saturator nearly linear.
    EXPECT_NEAR(topologyGainDb(*quiet, 50, rate, 0.01f), -40.0, 1.0);
}

TEST(CombResonator, RingsAtItsPitchWhichIsLimitedBelowNyquist)
{
    for (double rate : { 44100.0, 96000.0 })
        for (float brightness : { 5.0f, 10.0f })
        {
            // The cutoff slot is the pitch here and the last slot the brightness. At 44.1 kHz the
            // period is exactly 100 samples, at 96 kHz about 217.7, so a fractional delay is
            // covered too.
            auto t = make<CombResonator>(rate, LP, 441, 20, 1, brightness);
            EXPECT_FLOAT_EQ(t->getDelaySamples(), (float) rate / 441.0f);
            const auto ir = impulseResponse([&](float x) { return t->processSample(x); }, 1 << 17, 0.1f);
            // The window from 300 to 600 Hz leaves out the second harmonic at 882 Hz.
            EXPECT_NEAR(spectralPeakHz(ir, rate, 300, 600), 441.0, 4.41) << rate << " brightness " << brightness;
        }

    // The limit is 19845 Hz, a period of only 2.2 samples, and the read delay must still not drop
    // below one sample.
    auto top = make<CombResonator>(44100.0, LP, 50000, 1, 1, 10);
    EXPECT_FLOAT_EQ(top->getPitchHz(), 0.45f * 44100.0f);
    EXPECT_GE(top->getReadDelay(), 1.0f);
}

TEST(CombResonator, SmallPitchMovesKeepTheRingingAndJumpsClearIt)
{
    // From 440 Hz, moves to 460 and 420 are about 4.5 % and keep the ringing; 500 is almost 14 %
    // away and clears it.
    const struct
    {
        float newPitch;
        bool keepsRinging;
    } cases[] = { { 460.0f, true }, { 500.0f, false }, { 420.0f, true }, { 300.0f, false } };

    for (const auto& c : cases)
    {
        auto t = make<CombResonator>(48000.0, LP, 440, 20, 1, 10);
        t->processSample(0.5f);
        for (int i = 0; i < 4800; ++i)
            t->processSample(0.0f);
        t->setTargetPitch(c.newPitch);
        float peak = 0.0f;
        // The input is silent from here on, so whatever is heard was already in the delay line
        // when the pitch changed.
        for (int i = 0; i < 4800; ++i)
            peak = std::max(peak, std::abs(t->processSample(0.0f)));
        EXPECT_EQ(peak > 1e-3f, c.keepsRinging) << c.newPitch << " peak " << peak;
    }
}

TEST(CombResonator, LoopNeverRunsAway)
{
    // Full feedback and full drive on 0 dBFS noise: the output stays bounded, and the ringing decays after it
    // instead of growing back through the saturator.
    const juce::ScopedNoDenormals noDenormals;
    for (float brightness : { 0.0f, 10.0f })
    {
        auto t = make<CombResonator>(48000.0, LP, 1000, 20, 10, brightness);
        auto x = noise(48000, 1.0f);
        // One second of noise, then three of silence.
        x.resize(48000 * 4, 0.0f);
        float peak = 0.0f;
        std::vector<float> windowPeaks;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const float y = t->processSample(x[i]);
            ASSERT_TRUE(std::isfinite(y));
            peak = std::max(peak, std::abs(y));
            // Opens a new half-second window at the first silent sample, so back() is valid on the
            // line that follows; six windows result.
            if (i >= 48000 && (i - 48000) % 24000 == 0)
                windowPeaks.push_back(0.0f);
            if (i >= 48000)
                windowPeaks.back() = std::max(windowPeaks.back(), std::abs(y));
        }
        EXPECT_LT(peak, 2.0f);
        for (size_t w = 1; w < windowPeaks.size(); ++w)
        {
            // Once the tail has died out, two windows can both be zero and the strict comparison
            // would fail, so only audible ones are compared.
            if (windowPeaks[w - 1] > 1e-6f)
            {
                EXPECT_LT(windowPeaks[w], windowPeaks[w - 1]) << "window " << w << " brightness " << brightness;
            }
        }
    }
}

TEST(AdvancedComb, TuningSetsThePitchWhateverTheCutoff)
{
    constexpr double rate = 48000.0;
    for (float cutoff : { 1000.0f, 3000.0f, 12000.0f })
        for (int type : { (int) LP, (int) Peak })
        {
            // The bell's third slot is its boost.
            auto t = make<AdvancedComb>(rate, type, cutoff, 100, type == Peak ? 6.0f : 1.0f, 5);
            // The same pitch is expected for each pairing of cutoff and type. The ringing is
            // measured as well, because the phase of the loop filter could pull it away from the
            // reported value.
            EXPECT_NEAR(t->getPitchHz(), 369.99f, 0.01f);
            const auto ir = impulseResponse([&](float x) { return t->processSample(x); }, 1 << 17, 0.1f);
            EXPECT_NEAR(spectralPeakHz(ir, rate, 330, 410), 370.0, 3.7) << "cutoff " << cutoff << " type " << type;
        }

    // A shape of 10 is a Q of 10 in the loop, whose peak holds the feedback to 0.99 / 10.
    auto sharp = make<AdvancedComb>(rate, LP, 1000, 100, 10, 5);
    EXPECT_NEAR(sharp->getFeedback(), 0.099f, 1e-6f);
}

TEST(AdvancedComb, ShelvesWithNoOrNegativeBoostStayDampedAndDecay)
{
    constexpr double rate = 48000.0;
    for (int type : { (int) LowShelf, (int) HighShelf, (int) Peak })
        for (float boost : { 0.0f, -24.0f })
        {
            auto t = make<AdvancedComb>(rate, type, 1000, 100, boost, 5);
            // One second of noise and two of silence.
            auto x = noise((int) rate, 1.0f);
            x.resize((size_t) rate * 3, 0.0f);
            float peak = 0.0f, late = 0.0f;
            for (size_t i = 0; i < x.size(); ++i)
            {
                const float y = t->processSample(x[i]);
                ASSERT_TRUE(std::isfinite(y)) << type << " boost " << boost;
                peak = std::max(peak, std::abs(y));
                // Only the last second counts, which gives the loop one silent second to decay
                // below -60 dB.
                if (i >= (size_t) rate * 3 - (size_t) rate)
                    late = std::max(late, std::abs(y));
            }
            EXPECT_LE(peak, 2.0f) << type << " boost " << boost;
            EXPECT_LT(late, 1e-3f) << type << " boost " << boost;
        }
}
