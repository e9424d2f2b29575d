// The compressor's block curve against its one-envelope form, in every mode, with and without a knee.
#include "effects/dynamics/Compressor.h"
#include "effects/dynamics/CompressorGainCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using C = CompressorProcessor;

// Envelopes from -140 to +60 dB in small steps, with the values the detector can leave: silence, a
// restarted (not-a-number) envelope, and levels right at the threshold and the knee's ends.
std::vector<float> envelopeSweep(float threshold, float knee)
{
    std::vector<float> e { 0.0f, std::numeric_limits<float>::quiet_NaN(), 1.0e-5f, 1.0e9f };
    for (double db = -140.0; db <= 60.0; db += 0.37)
        e.push_back((float) std::pow(10.0, db / 20.0));
    for (const float edge : { threshold, threshold - knee, threshold + knee, threshold - knee + 0.1f })
        for (const float nudge : { -1.0e-3f, 0.0f, 1.0e-3f })
            e.push_back(std::pow(10.0f, (edge + nudge) / 20.0f));
    e.push_back(0.5f); // an odd count leaves a tail shorter than a group
    return e;
}
} // namespace

TEST(CompressorGainCurve, TheBlockFormMatchesOneEnvelopeAtATimeInEveryMode)
{
    struct Case
    {
        int mode;
        float threshold, ratio, kneeHalfWidth;
    };
    const Case cases[] = {
        { C::CompressDown, -20.0f, 0.5f, 0.0f },
        { C::CompressDown, -20.0f, 0.75f, 12.0f },
        { C::CompressUp, -15.0f, 0.5f, 0.0f },
        { C::CompressUp, -30.0f, 0.9f, 6.0f },
        { C::ExpandDown, -30.0f, 1.0f, 0.0f },
        { C::ExpandDown, -40.0f, 0.3f, 24.0f },
        { C::ExpandUp, -20.0f, 0.5f, 0.0f },
        { C::ExpandUp, -10.0f, 0.6f, 3.0f },
        { 7, -20.0f, 0.5f, 6.0f },
    };
    for (const auto& c : cases)
    {
        const auto [y0, y1] = C::kneeEnds(c.mode, c.threshold, c.ratio, c.kneeHalfWidth);
        const CompressorGainCurve curve(c.mode, c.threshold, c.ratio, c.kneeHalfWidth, y0, y1);
        const auto e = envelopeSweep(c.threshold, c.kneeHalfWidth);
        std::vector<float> gains(e.size(), -1.0f);
        curve.apply(e.data(), gains.data(), (int) e.size());
        for (size_t i = 0; i < e.size(); ++i)
        {
            const float expected = curve.gainFor(e[i]);
            // Within 1e-4 dB: the block form's logarithm and exponential round differently from the library's.
            ASSERT_NEAR(gains[i] / expected, 1.0f, 1.0e-5f) << "mode " << c.mode << " envelope " << e[i];
            // A restarted envelope, and silence where the mode acts above the threshold, give exactly 1.
            const bool actsBelow = c.mode == C::ExpandDown || c.mode == C::CompressUp;
            if (std::isnan(e[i]) || (e[i] == 0.0f && ! actsBelow))
            {
                ASSERT_EQ(gains[i], 1.0f) << "mode " << c.mode;
            }
        }
    }
}
