/*
 * Checks how the formant filter turns its four parameters into formant frequencies, levels and an
 * output gain. The tests build prepared filters through one helper, then read the derived values
 * from the getters or measure the output. The last parameter, a slope in many other topologies, is
 * the vowel position here.
 */
#include "dsp/filters/FormantFilter.h"
#include "dsp/filters/PreparedFilter.h"
#include "dsp/filters/StrongestLineFrequency.h"

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<FormantFilter> makeFormant(double rate, float cutoff, float resonance, float drive, float vowel)
{
    auto t = std::make_unique<FormantFilter>();
    t->prepare({ rate, 512, 1 });
    t->setFilterParams(cutoff, resonance, drive, vowel);
    return t;
}
} // namespace

TEST(FormantFilter, VowelPositionBlendsNeighbouringRowsAndTheCutoffShiftsThem)
{
    const struct
    {
        float cutoff, vowel;
        std::array<float, 4> hz, amp;
    } cases[] = {
        { 1000, 0.0f, { 700, 1200, 2600, 3800 }, { 1.0f, 0.8f, 0.6f, 0.4f } },
        { 1000, 1.5f, { 335, 2150, 2800, 3800 }, { 1.0f, 0.85f, 0.55f, 0.35f } },
        { 2000, 0.0f, { 1400, 2400, 5200, 7600 }, { 1.0f, 0.8f, 0.6f, 0.4f } },
        { 1000, 4.0f, { 300, 870, 2600, 3800 }, { 1.0f, 0.7f, 0.5f, 0.3f } },
        { 1000, 96.0f, { 300, 870, 2600, 3800 }, { 1.0f, 0.7f, 0.5f, 0.3f } }, // the slope's range: row 4
    };
    // Vowel 1.5 lies halfway between rows 1 and 2. The cutoff acts as a ratio to 1000 Hz: 2000
    // doubles the formants and leaves their levels alone.
    for (const auto& c : cases)
    {
        auto t = makeFormant(44100.0, c.cutoff, 0.707f, 0.1f, c.vowel);
        for (int n = 0; n < 4; ++n)
        {
            EXPECT_NEAR(t->getFormantHz(n), c.hz[(size_t) n], 1e-3f * c.hz[(size_t) n]) << c.vowel << " F" << n;
            EXPECT_NEAR(t->getFormantAmp(n), c.amp[(size_t) n], 1e-5f) << c.vowel << " A" << n;
        }
    }

    // The shift stops at 4, and the top formant's integrator gain at its ceiling.
    auto top = makeFormant(44100.0, 20000, 0.707f, 0.1f, 0);
    // The ratio would be 20; held at 4 it puts the top formant at 4 * 3800 = 15200 Hz.
    EXPECT_FLOAT_EQ(top->getFormantHz(3), 15200.0f);
    EXPECT_FLOAT_EQ(top->getG(3), 0.97f);
    // The damping is the inverse of the resonance: 1 / 0.707 = 1.414.
    EXPECT_NEAR(top->getK(), 1.414f, 0.001f);
}

TEST(FormantFilter, DriveIsTheOutputLevelAndPeaksSitOnTheFormants)
{
    const struct
    {
        float drive, gain;
    } levels[] = { { 0.0f, 0.0f }, { 0.1f, 1.0f }, { 1.0f, 10.0f }, { 50.0f, 10.0f } };
    // The gain is ten times the drive, up to a limit of 10, so 0.1 is unity and 50 gives no more
    // than 1 does.
    for (const auto& l : levels)
    {
        auto t = makeFormant(48000.0, 1000, 0.707f, l.drive, 0);
        EXPECT_FLOAT_EQ(t->getOutputGain(), l.gain) << l.drive;
    }
    auto silent = makeFormant(48000.0, 1000, 0.707f, 0.0f, 0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(silent->processSample(i == 0 ? 1.0f : 0.3f), 0.0f);

    constexpr double rate = 48000.0;
    // Resonance 5 makes the peaks sharp enough to locate.
    auto t = makeFormant(rate, 1000, 5, 0.1f, 0);
    const auto ir = impulseResponse([&](float x) { return t->processSample(x); }, 1 << 17);
    // Each search band holds one formant only, and the tolerance is 5 percent of its frequency.
    EXPECT_NEAR(spectralPeakHz(ir, rate, 500, 950), 700.0, 35.0);
    EXPECT_NEAR(spectralPeakHz(ir, rate, 1000, 1800), 1200.0, 60.0);
}
