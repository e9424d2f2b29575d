/*
 * Tests an envelope follower that measures the level of a block, compares it in dB with a
 * threshold and drives an ADSR envelope from the result, while the audio passes through unchanged.
 * Most tests prepare the follower through the harness, let the opening fade pass and then feed
 * blocks of known level, reading stage and value from the envelope. The coefficients depend on the
 * prepared sample rate, so time parameters are set after prepare where exact values matter. The
 * last test calls the level-tracking methods directly, calculateEnvelope before restoreDynamics.
 */
#include "effects/dynamics/EnvFollowerProcessor.h"
#include "support/EffectHarness.h"
#include "support/Meters.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using E = EnvFollowerProcessor;

void fillDc(juce::AudioBuffer<float>& b, float value)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill(b.getWritePointer(c), value, b.getNumSamples());
}

// A sine whose RMS is the level given in dB, continuing from block to block.
EffectHarness::Fill toneAt(double db, double hz = 1000.0, double rate = 48000.0)
{
    // A sine's RMS is its amplitude divided by the square root of two, hence the factor; -30 dB
    // gives an amplitude of about 0.0447. The sample counter lives in the mutable lambda, so the
    // phase runs on across blocks and a new call to toneAt starts again at zero.
    return [amplitude = std::sqrt(2.0) * std::pow(10.0, db / 20.0),
            step = juce::MathConstants<double>::twoPi * hz / rate, n = 0L](juce::AudioBuffer<float>& b, int) mutable {
        for (int i = 0; i < b.getNumSamples(); ++i, ++n)
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample(c, i, (float) (amplitude * std::sin(step * (double) n)));
    };
}

// The framework opens every object with a short fade from its input: runs measure after it.
void warmUp(EffectHarness& harness)
{
    // 0.1 s rounded up to whole blocks: 10 blocks of 512 at 48 kHz, 150 blocks of 64 at 96 kHz.
    harness.processBlocks((int) std::ceil(0.1 * harness.getSampleRate() / harness.getBlockSize()));
}

// A constant level whose measured level in dB is exactly db, as the block's own arithmetic computes it.
float dcLevelMeasuringExactly(float db)
{
    // Rounding in pow and log10 can miss db by a few units in the last place, so neighbours of the
    // first estimate are tried, alternating above and below in relative steps of 6e-8, up to about
    // 1.2e-4 away. The result is 0 if none fits, which the caller has to check.
    float c = std::pow(10.0f, db / 20.0f);
    for (int k = 0; k < 4000; ++k)
    {
        const float candidate = c * (1.0f + (float) ((k % 2 == 0 ? k : -k) / 2) * 6.0e-8f);
        // Averages two equal channels as halves; the order of operations matters because the
        // comparison is exact.
        if (20.0f * std::log10(0.5f * candidate + 0.5f * candidate) == db)
            return candidate;
    }
    return 0.0f;
}
} // namespace

TEST(EnvFollowerProcessor, ItsParametersAliasTheEnvelopeAndItStartsSwitchedOff)
{
    E follower;
    EXPECT_EQ(follower.getUniqueId(), 1);
    EXPECT_EQ(follower.getName(), "Envelope Follower");
    EXPECT_FLOAT_EQ(follower.getEnabledParam().getParamValue(), 0.0f);
    ASSERT_EQ(follower.getNumParams(), E::numParams);

    auto& env = follower.getEnvelope();
    EXPECT_TRUE(env.isDecaySustainEnabled());
    struct Row
    {
        const char* created;
        const char* shown;
        // Null for the two parameters the follower owns itself; the other six have to share the
        // envelope's parameter.
        MidiParam* target;
    };
    const Row rows[] = { { "Mode", "Mode", nullptr },
                         { "Threshold", "Threshold", nullptr },
                         { "Attack", "A", &env.getAttackParam() },
                         { "Decay", "D", &env.getDecayParam() },
                         { "Sustain", "S", &env.getSustainParam() },
                         { "Release", "R", &env.getReleaseParam() },
                         { "Attack Slope", "A Slope", &env.getAttackSlopeParam() },
                         { "Release Slope", "R Slope", &env.getReleaseSlopeParam() } };
    for (int i = 0; i < E::numParams; ++i)
    {
        SCOPED_TRACE(i);
        auto& p = *follower.getMidiParam(i);
        // The argument is a maximum length, large enough that no name is cut.
        EXPECT_EQ(p.getName(1024), rows[i].created);
        EXPECT_EQ(p.getIdentifier().toString(), juce::String(rows[i].created).removeCharacters(" "));
        EXPECT_EQ(p.getDisplayName(), rows[i].shown);
        if (rows[i].target != nullptr)
        {
            EXPECT_EQ(p.getParam(), rows[i].target->getParam());
            EXPECT_EQ(p.getUnits(), rows[i].target->getUnits());
        }
    }
    EXPECT_EQ(follower.getMidiParam(E::modeIndex)->getButtonMode(), MidiParam::toggle);
    auto& threshold = *follower.getMidiParam(E::thresholdIndex);
    EXPECT_FLOAT_EQ(threshold.getParamValue(), -40.0f);
    EXPECT_EQ(threshold.getUnits(), "dB");
    // The range is skewed: -40 sits at the middle position, where a linear range from -100 to -6
    // would have -53.
    EXPECT_NEAR(threshold.getValue(), 0.5f, 1.0e-4f);
    EXPECT_NEAR(threshold.convertFrom0to1(0.0f), -100.0f, 1.0e-3f);
    EXPECT_NEAR(threshold.convertFrom0to1(1.0f), -6.0f, 1.0e-3f);
    EXPECT_NEAR(follower.getMidiParam(E::sustainIndex)->getParamValue(), 50.0f, 1.0e-3f);
    EXPECT_NEAR(follower.getMidiParam(E::releaseIndex)->getParamValue(), 500.0f, 1.0e-2f);
}

TEST(EnvFollowerProcessor, ATimeChangeSetsTheCoefficientsAtThePreparedRate)
{
    E follower;
    follower.getMidiParam(E::attackIndex)->setParamValue(20.0f);
    // Without a sample rate the time cannot be turned into samples, so the coefficient keeps its
    // starting value although the attack has changed.
    EXPECT_FLOAT_EQ(follower.getAttackCoefficient(), 0.774f) << "no rate yet";
    EXPECT_EQ(follower.getDisplayDecimation(), 50);

    EffectHarness harness(follower);
    harness.prepare(48000.0, 512);
    follower.getMidiParam(E::attackIndex)->setParamValue(10.0f);
    // The coefficient is exp(-1 / n), with n the time in samples: 10 ms at 48 kHz is 480 samples,
    // giving about 0.99792.
    EXPECT_NEAR(follower.getAttackCoefficient(), std::exp(-1.0 / 480.0), 1.0e-6);
    EXPECT_NEAR(follower.getAttackCoefficient(), 0.99792f, 1.0e-5f);
    EXPECT_EQ(follower.getDisplayDecimation(), 1000);

    follower.getMidiParam(E::releaseIndex)->setParamValue(100.0f);
    EXPECT_NEAR(follower.getReleaseCoefficient(), std::exp(-1.0 / 4800.0), 1.0e-6);
    // The shortest attack, and a change at a new rate.
    follower.getMidiParam(E::attackIndex)->setParamValue(0.1f);
    EXPECT_NEAR(follower.getAttackCoefficient(), std::exp(-1.0 / 4.8), 1.0e-6);
    harness.prepare(96000.0, 512);
    // 0.2 ms at 96 kHz is 19.2 samples, so the new rate has to be in use.
    follower.getMidiParam(E::attackIndex)->setParamValue(0.2f);
    EXPECT_NEAR(follower.getAttackCoefficient(), std::exp(-1.0 / 19.2), 1.0e-6);
}

TEST(EnvFollowerProcessor, ALevelAboveTheThresholdOpensTheEnvelopeOnceAndSilenceReleasesIt)
{
    E follower;
    EffectHarness harness(follower);
    harness.prepare(48000.0, 512);
    warmUp(harness);
    auto& env = follower.getEnvelope();
    ASSERT_FALSE(env.isPlaying());

    // -30 dB against -40: attack, decay and sustain in order, never back to the start.
    std::vector<int> stages;
    std::vector<float> values;
    // 400 blocks of 512 samples are about 4.3 s, enough to settle in the sustain stage. Stage and
    // value are recorded after each block.
    harness.processBlocks(400, toneAt(-30.0), [&](const juce::AudioBuffer<float>&, int) {
        stages.push_back(env.getShownStage());
        values.push_back(follower.getEnvelopeValue(0));
        // Both channels report the same envelope value.
        EXPECT_EQ(follower.getEnvelopeValue(1), follower.getEnvelopeValue(0));
    });
    EXPECT_NEAR(follower.getInputLevel(0), std::pow(10.0f, -1.5f), 1.0e-3f); // 10.7 periods a block
    EXPECT_EQ(stages.front(), ADSRMod::attack);
    EXPECT_EQ(stages.back(), ADSRMod::sustain);
    int starts = 0;
    for (size_t k = 1; k < stages.size(); ++k)
    {
        // Relies on the stage numbers rising in playing order; a drop would mean that the envelope
        // had started again.
        EXPECT_GE(stages[k], stages[k - 1]) << "block " << k;
        starts += stages[k] == ADSRMod::attack && stages[k - 1] != ADSRMod::attack ? 1 : 0;
    }
    // The first block is already in attack, so the count covers further starts, and there must be
    // none while the level stays above the threshold.
    EXPECT_EQ(starts, 0);
    EXPECT_TRUE(std::find(stages.begin(), stages.end(), (int) ADSRMod::decay) != stages.end());
    EXPECT_NEAR(values.back(), 0.5f, 1.0e-3f); // the sustain level
    // The previous envelope is the value from one block earlier.
    EXPECT_EQ(follower.getPreviousEnvelope(0), values[values.size() - 2]);

    // Silence: -100 dB, below the threshold: the release runs out to idle.
    harness.processBlocks(1, {});
    EXPECT_TRUE(env.isInRelease());
    // 100 blocks last about 1.07 s, roughly twice the 500 ms release.
    harness.processBlocks(100, {});
    EXPECT_FALSE(env.isPlaying());
    EXPECT_EQ(follower.getEnvelopeValue(0), 0.0f);
    EXPECT_EQ(follower.getInputLevel(0), 0.0f);
}

// Both comparisons with the threshold have to be strict: an equal level does not start an idle
// envelope and does not release a playing one.
TEST(EnvFollowerProcessor, ALevelEqualToTheThresholdNeitherStartsNorReleases)
{
    E follower;
    EffectHarness harness(follower);
    harness.prepare(48000.0, 512);
    auto& env = follower.getEnvelope();
    warmUp(harness);
    const float threshold = follower.getMidiParam(E::thresholdIndex)->getParamValue();
    const float level = dcLevelMeasuringExactly(threshold);
    ASSERT_GT(level, 0.0f);

    harness.processBlocks(20, [&](juce::AudioBuffer<float>& b, int) { fillDc(b, level); });
    EXPECT_FALSE(env.isPlaying());

    // Doubling the level adds about 6 dB, which puts it clearly above the threshold.
    harness.processBlocks(2, [&](juce::AudioBuffer<float>& b, int) { fillDc(b, 2.0f * level); });
    ASSERT_TRUE(env.isPlaying());
    // About 2.1 s at exactly the threshold, long enough for a wrongly started release to have run
    // out.
    harness.processBlocks(200, [&](juce::AudioBuffer<float>& b, int) { fillDc(b, level); });
    EXPECT_TRUE(env.isPlaying());
    EXPECT_FALSE(env.isInRelease());
}

TEST(EnvFollowerProcessor, TheAudioPassesBitIdenticalAndSteadyBlocksAllocateNothing)
{
    // The harness counts allocations in every block, the first after each preparation included.
    E follower;
    follower.getEnabledParam().setParamValue(1.0f);
    EffectHarness harness(follower);
    for (const auto& [rate, block] : { std::pair { 48000.0, 512 }, std::pair { 96000.0, 64 } })
    {
        harness.prepare(rate, block);
        warmUp(harness);
        harness.processBlocks(
            300,
            [](juce::AudioBuffer<float>& b, int i) {
                // Loud and silent stretches, so that the envelope opens and releases.
                if ((i / 50) % 2 == 0)
                    Signals::whiteNoise(b, i, 0.5f);
                else
                    b.clear();
            },
            [&](const juce::AudioBuffer<float>& b, int i) {
                // Rebuilds the input from the block index, since the harness's buffer now holds
                // the output, and compares sample by sample without tolerance.
                juce::AudioBuffer<float> expected(2, b.getNumSamples());
                if ((i / 50) % 2 == 0)
                    Signals::whiteNoise(expected, i, 0.5f);
                else
                    expected.clear();
                for (int c = 0; c < 2; ++c)
                    for (int s = 0; s < b.getNumSamples(); ++s)
                        ASSERT_EQ(b.getSample(c, s), expected.getSample(c, s));
            });
    }
}

TEST(EnvFollowerProcessor, RestoringTheDynamicsGivesBackTheInputLevelFromTheSecondBlock)
{
    // The coefficients a new follower starts with: a fast attack and a release of about 1000 samples.
    E follower;
    EffectHarness harness(follower);
    harness.prepare(48000.0, 512);
    auto tone = toneAt(-12.0, 440.0);
    juce::AudioBuffer<float> block(2, 512);
    for (int k = 0; k < 8; ++k)
    {
        SCOPED_TRACE(k);
        tone(block, k);
        // Measured before restoreDynamics rewrites the block in place.
        const float inputRms = Meters::rms(block);
        follower.calculateEnvelope(block);
        // One envelope value per sample, which must be finite and not negative.
        ASSERT_EQ(follower.getChannelEnvelope(0).size(), 512);
        for (float e : follower.getChannelEnvelope(1))
            ASSERT_TRUE(e >= 0.0f && std::isfinite(e));
        follower.restoreDynamics(block);
        // The first block is left out because the level is expected to match only from the second
        // on, then to within 0.1 dB.
        if (k >= 1)
        {
            EXPECT_NEAR(Meters::toDb(Meters::rms(block) / inputRms), 0.0, 0.1);
        }
    }
    EXPECT_GT(follower.getMakeupGain(), 0.0f);
}
