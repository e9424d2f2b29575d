/*
 * Checks that the tremolo is its LFO applied as a gain. A steady input of 1 makes each output
 * sample equal to the gain, which is compared with the sine expected from the LFO's phase and
 * increment. Further tests check that the tremolo shares the LFO's parameters, that Mix has no
 * effect on the output, and which parameters end up in a saved scene.
 */
#include "effects/modulation/LfoTestSupport.h"
#include "effects/modulation/TremoloProcessor.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace LfoTestSupport;

namespace
{
void fillDc(juce::AudioBuffer<float>& b, int)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill(b.getWritePointer(c), 1.0f, b.getNumSamples());
}
} // namespace

TEST(TremoloProcessor, ItsParametersAreTheLfosUnderTheirOwnLearnNames)
{
    TremoloProcessor tremolo;
    ASSERT_EQ(tremolo.getNumParams(), 4);
    struct Case
    {
        int index;
        const char* learnName;
        const char* shownAs;
    };
    for (const auto& c : { Case { 0, "Mix", "Mix" }, Case { 1, "Amp", "Depth" }, Case { 2, "Freq", "Freq" },
                           Case { 3, "Warp", "Skew" } })
    {
        EXPECT_EQ(tremolo.getMidiParam(c.index)->getIdentifier().toString(), c.learnName);
        EXPECT_EQ(tremolo.getMidiParam(c.index)->getName(), c.shownAs);
    }
    auto& lfo = tremolo.getLFO();
    // Depth and Mix must be the very parameter objects of the LFO and the base effect, so that a
    // change through either access is the same change.
    EXPECT_EQ(tremolo.getMidiParam(1)->getParam(), lfo.getParameter(WaveGenProcessor::ampIndex).getParam());
    EXPECT_EQ(tremolo.getMidiParam(0)->getParam(), tremolo.getMixParam().getParam());
    EXPECT_FLOAT_EQ(tremolo.getMidiParam(1)->getParamValue(), 8.0f);
    EXPECT_EQ(tremolo.getMidiParam(2)->getUnits(), "meas");
    EXPECT_EQ(tremolo.getUniqueId(), 37);
    EXPECT_EQ(tremolo.getBus(true, 0)->getName(), "In");
    EXPECT_EQ(tremolo.getBus(false, 0)->getName(), "Out");
}

TEST(TremoloProcessor, DepthSetsTheGainOnASteadySignal)
{
    for (float depth : { 0.0f, 50.0f, 100.0f })
    {
        TremoloProcessor tremolo;
        ASSERT_TRUE(waitForGrid(*tremolo.getLFO().getGenerator()));
        tremolo.getMidiParam(TremoloProcessor::depthIndex)->setParamValue(depth);
        tremolo.getMidiParam(TremoloProcessor::freqIndex)->setParamValue(0.25f); // 2 Hz at 120 bpm
        EffectHarness harness(tremolo);
        harness.prepare(48000.0, 512);
        // Ten blocks of 512 samples are about 107 ms.
        harness.processBlocks(10, fillDc); // past the 50 ms fades
        auto& lfo = tremolo.getLFO();
        for (int b = 0; b < 60; ++b)
        {
            // Phase and increment are read before the block runs, since processing moves the phase
            // on. At 2 Hz the increment is about 0.00026 radians, or 0.134 per block, and the 60
            // blocks cover more than one full period.
            const auto start = (float) lfo.getMasterPhase();
            const float inc = lfo.getCurrentIncrement();
            harness.processBlocks(1, fillDc);
            const float* y = harness.getBuffer().getReadPointer(0);
            for (int i = 0; i < 512; ++i)
            {
                if (depth == 0.0f)
                {
                    // Without depth the gain is constant, so exact equality can be asked for.
                    ASSERT_EQ(y[i], 0.5f);
                }
                else if (depth == 50.0f)
                {
                    ASSERT_TRUE(y[i] >= 0.0f && y[i] <= 0.5f) << y[i];
                }
                else
                {
                    // The phase steps before the first sample is formed, hence i + 1. At full
                    // depth the gain is the bare sine: it goes negative and inverts the signal for
                    // half of each period.
                    ASSERT_NEAR(y[i], 0.5f * std::sin(start + (float) (i + 1) * inc), 1.0e-3f);
                }
                ASSERT_EQ(y[i], harness.getBuffer().getSample(1, i));
            }
        }
    }
}

TEST(TremoloProcessor, MixChangesNothing)
{
    std::vector<std::vector<float>> outputs;
    for (float mix : { 0.0f, 50.0f, 100.0f })
    {
        TremoloProcessor tremolo;
        tremolo.getMidiParam(TremoloProcessor::mixIndex)->setParamValue(mix);
        // A high Depth sets the wet signal well apart from the input, so any blending by Mix would
        // show up in the comparison.
        tremolo.getMidiParam(TremoloProcessor::depthIndex)->setParamValue(70.0f);
        EffectHarness harness(tremolo);
        harness.prepare(48000.0, 256);
        outputs.push_back(
            harness.render(48000, [](juce::AudioBuffer<float>& b, int index) { Signals::whiteNoise(b, index, 0.5f); }));
    }
    EXPECT_EQ(outputs[0], outputs[2]);
    EXPECT_EQ(outputs[1], outputs[2]);
}

TEST(TremoloProcessor, ItsSceneHoldsTheGeneratorButNotTheLfoParametersItHides)
{
    TremoloProcessor tremolo;
    juce::ValueTree holder("holder");
    tremolo.saveToTree(holder);
    // Exactly one child means the tremolo wrote a single node of its own, which getChild(0) then
    // picks out.
    ASSERT_EQ(holder.getNumChildren(), 1);
    const auto node = holder.getChild(0);
    // The lambda calls itself, so it needs a named std::function captured by reference. It
    // searches all levels below the node but does not test the node's own type.
    std::function<bool(const juce::ValueTree&, const juce::Identifier&)> contains =
        [&contains](const juce::ValueTree& t, const juce::Identifier& name) {
            for (const auto& child : t)
                if (child.hasType(name) || contains(child, name))
                    return true;
            return false;
        };
    EXPECT_TRUE(contains(node, WaveGenProcessor::sceneChildId)) << node.toXmlString();
    // A hidden LFO parameter found in the scene would mean that the LFO had saved its full set
    // instead of the tremolo's choice.
    for (const char* hidden : { "Phase", "Tone", "ToneDepth", "PitchOffset" })
        EXPECT_FALSE(contains(node, hidden)) << hidden;
    for (const char* shown : { "Amp", "Freq", "Warp" })
        EXPECT_TRUE(contains(node, shown)) << shown;
}
