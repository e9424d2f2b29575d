// The compressor's parameters, latency, static curve and scene.
#include "effects/BuiltInEffects.h"
#include "effects/dynamics/Compressor.h"
#include "support/EffectHarness.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Counts the change messages that reach a listener. JUCE's ChangeBroadcaster delivers
// sendChangeMessage later, on the message thread, and may merge several sends into one callback,
// so the tests pump the loop before reading the count and compare it with zero, not with an exact
// number.
struct ChangeCounter : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
};

// Runs the JUCE message loop for about 50 ms so that queued asynchronous callbacks arrive. It
// blocks the caller and has to run on the message thread.
void pumpMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }
} // namespace

// Pins the parameter list as a fixed contract: the row number in the table is the parameter index,
// so inserting or reordering a parameter fails here. The second half covers reset defaults, range
// shapes, shared parameters and the routing fields of a new instance.
TEST(CompressorParameters, TwentyInTableOrderWithTheirStartValuesAndDefaults)
{
    std::unique_ptr<InternalPlugin> made(InternalPlugin::CreatePluginInstance(CompressorProcessor::typeNumber));
    // The cast gives null for a failed creation as well as for a plugin of another type, so the
    // one assertion below covers both.
    auto* comp = dynamic_cast<CompressorProcessor*>(made.get());
    ASSERT_NE(comp, nullptr);
    EXPECT_EQ(comp->getName(), "Compressor");
    ASSERT_EQ(comp->getNumParams(), 20);
    EXPECT_EQ(comp->getParameters().size(), 20);

    struct Case
    {
        const char* identifier;
        // A null entry skips the check of the shown name for that row.
        const char* shownAs;
        // In the parameter's own units as getParamValue returns them, not as a 0..1 position.
        float value;
    };
    const Case cases[] = {
        { "intPlugEnabled", nullptr, 1.0f },  { "Mix", nullptr, 100.0f },       { "PreGain", "Pre", 0.0f },
        { "Threshold", "Threshold", -15.0f }, { "Ratio", "Ratio", 0.5f },       { "Attack", "Attack", 1.0f },
        { "Release", "Release", 50.0f },      { "Knee", "Knee", 0.5f },         { "Lookahead", "Lookahead", 0.0f },
        { "PostGain", "Post", 0.0f },         { "AutoMakeup", "Auto", 0.0f },   { "Sidechain", "Sidechain", 0.0f },
        { "MidSideMode", nullptr, 0.0f },     { "StereoLink", nullptr, 0.0f },  { "AutoRelease", "Auto", 0.0f },
        { "UsePeak", "Peak", 0.0f },          { "SoftClip", nullptr, 0.0f },    { "Saturation", nullptr, 0.0f },
        { "TanHSaturation", nullptr, 0.0f },  { "EnableEQ", "Enable EQ", 1.0f }
    };
    for (int i = 0; i < 20; ++i)
    {
        const auto& c = cases[i];
        auto& p = *comp->getMidiParam(i);
        EXPECT_EQ(p.getIdentifier().toString(), c.identifier) << i;
        if (c.shownAs != nullptr)
        {
            EXPECT_EQ(p.getName(), c.shownAs) << i;
        }
        EXPECT_NEAR(p.getParamValue(), c.value, 1.0e-4f) << c.identifier;
        // Rows 16, 17 and 18 (SoftClip, Saturation, TanHSaturation) must be disabled; 0 to 15 and
        // 19 must be enabled.
        EXPECT_EQ(p.isEnabled(), i < 16 || i > 18) << c.identifier;
    }

    // Start values that differ from the defaults a reset restores.
    auto& threshold = *comp->getMidiParam(CompressorProcessor::thresholdIndex);
    // getDefaultValue is a 0..1 position, so it goes through the range before it is compared. The
    // threshold starts at -15 but resets to -12; likewise the attack goes from 1 to 5, the release
    // from 50 to 100 and UsePeak from 0 to 1.
    EXPECT_NEAR(threshold.getMaxRange().convertFrom0to1(threshold.getDefaultValue()), -12.0f, 1.0e-4f);
    EXPECT_EQ(comp->getMidiParam(CompressorProcessor::usePeakIndex)->getDefaultValue(), 1.0f);
    auto& attack = *comp->getMidiParam(CompressorProcessor::attackIndex);
    EXPECT_NEAR(attack.getMaxRange().convertFrom0to1(attack.getDefaultValue()), 5.0f, 1.0e-3f);
    auto& release = *comp->getMidiParam(CompressorProcessor::releaseIndex);
    // Pins the shape of the range as well as its values: the middle position has to read 500 here,
    // and 0 for the post gain below.
    EXPECT_NEAR(release.getMaxRange().convertFrom0to1(0.5f), 500.0f, 0.01f);
    EXPECT_NEAR(release.getMaxRange().convertFrom0to1(release.getDefaultValue()), 100.0f, 0.01f);
    auto& post = *comp->getMidiParam(CompressorProcessor::postGainIndex);
    EXPECT_NEAR(post.getMaxRange().convertFrom0to1(0.5f), 0.0f, 1.0e-3f);
    // Indices into the table above: AutoMakeup, Sidechain, AutoRelease and UsePeak.
    for (int toggle : { 10, 11, 14, 15 })
        EXPECT_EQ(comp->getMidiParam(toggle)->getButtonMode(), MidiParam::toggle) << toggle;
    EXPECT_FALSE(comp->getMidiParam(CompressorProcessor::sidechainIndex)->getParam()->getOnIconPath().isEmpty());

    // The aliases share their targets' values.
    EXPECT_EQ(comp->getMidiParam(0)->getParam(), comp->getEnabledParam().getParam());
    EXPECT_EQ(comp->getMidiParam(1)->getParam(), comp->getMixParam().getParam());
    auto& enableEq = *comp->getMidiParam(CompressorProcessor::enableEqIndex);
    EXPECT_EQ(enableEq.getParam(), comp->sidechainEQ.getEnabledParam().getParam());
    // Written once through the compressor and once through the equaliser, so that the value is
    // seen to pass in both directions.
    enableEq.setParamValue(0.0f);
    EXPECT_EQ(comp->sidechainEQ.getEnabledParam().getParamValue(), 0.0f);
    comp->sidechainEQ.getEnabledParam().setParamValue(1.0f);
    EXPECT_EQ(enableEq.getParamValue(), 1.0f);

    // The routing fields as a new instance has them.
    EXPECT_EQ(comp->compressorMode.load(), CompressorProcessor::CompressDown);
    EXPECT_EQ(comp->midCompBy.load(), 0);
    EXPECT_EQ(comp->sideCompBy.load(), 2);
    EXPECT_FALSE(comp->useMidSideMode.load());
    // 441 samples are 10 ms at 44.1 kHz; this length is there before prepare has given the
    // instance a rate.
    EXPECT_EQ(comp->getLookaheadRingLength(), 441);
}

// Follows the lookahead from parameter to reported latency, first without a sample rate and then
// at two rates. The latency is read straight after the set, so it has to be updated within the
// call, while the change message needs the loop to be pumped.
TEST(CompressorParameters, LookaheadIsReportedAsLatencyOnceTheRateIsKnown)
{
    CompressorProcessor comp;
    ChangeCounter changes;
    comp.addChangeListener(&changes);
    // Delivers messages still queued from construction, so that the reset of the count below
    // leaves a clean start.
    pumpMessages();
    changes.count = 0;

    // No rate yet: a change neither reports a latency nor tells the editor.
    comp.getMidiParam(CompressorProcessor::lookaheadIndex)->setParamValue(10.0f);
    pumpMessages();
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(comp.getLatencySamples(), 0);

    // 10 ms of lookahead is 0.010 * 48000 = 480 samples, and 0.010 * 44100 = 441.
    for (const auto& [rate, samples] : { std::pair { 48000.0, 480 }, std::pair { 44100.0, 441 } })
    {
        EffectHarness harness(comp);
        harness.prepare(rate, 512);
        // The parameter still holds 10 from the step before the loop or from the previous pass.
        // Going through 0 makes the next set a real change at the current rate.
        comp.getMidiParam(CompressorProcessor::lookaheadIndex)->setParamValue(0.0f);
        EXPECT_EQ(comp.getLatencySamples(), 0);
        comp.getMidiParam(CompressorProcessor::lookaheadIndex)->setParamValue(10.0f);
        EXPECT_EQ(comp.getLatencySamples(), samples) << rate;
        pumpMessages();
        EXPECT_GT(changes.count, 0);
    }
    // The counter is declared after the processor and so is destroyed first; it has to be
    // unregistered before that.
    comp.removeChangeListener(&changes);
}

// Checks getGainTargetFor, which takes a linear level and returns a gain change in dB, against
// values worked out by hand. In the rows where the curve acts, the two down modes give positive
// targets and the two up modes negative ones.
TEST(CompressorGainComputer, TheStaticCurveFollowsTheModeThresholdRatioAndKnee)
{
    CompressorProcessor comp;
    using M = CompressorProcessor::CompressorMode;
    struct Case
    {
        // An int, so that the last two rows can carry modes outside the enumeration (7 and -1),
        // for which the target has to be 0.
        int mode;
        float threshold, ratio, knee, levelDb, expected;
    };
    // Outside the knee the target is the distance from the threshold times the ratio: (-10 + 20) *
    // 0.5 = 5. Inside the 24 dB wide knee it is ratio * d * d / 48, with d measured from the
    // knee's lower edge: at the threshold d is 12 and the target 1.5; at -14 dB d is 18 and the
    // target 3.375. At the upper edge d is 24, which gives 6, the same as the hard curve's 12 *
    // 0.5.
    const Case cases[] = {
        { M::CompressDown, -20.0f, 0.5f, 0.0f, -10.0f, 5.0f },
        { M::CompressDown, -20.0f, 0.5f, 0.0f, -20.0f, 0.0f },
        { M::CompressDown, -20.0f, 0.5f, 0.0f, -50.0f, 0.0f },
        // Knee 0.5 is 12 dB either side of the threshold; within 0.1 dB of its edges the hard curve holds.
        { M::CompressDown, -20.0f, 0.5f, 0.5f, -20.0f, 1.5f },
        { M::CompressDown, -20.0f, 0.5f, 0.5f, -31.95f, 0.0f },
        { M::CompressDown, -20.0f, 0.5f, 0.5f, -8.0f, 6.0f },
        { M::CompressDown, -20.0f, 0.5f, 0.5f, -14.0f, 0.5f * 18.0f * 18.0f / 48.0f },
        { M::CompressUp, -15.0f, 0.5f, 0.0f, -200.0f, -42.5f }, // silence reads as -100 dB
        { M::CompressUp, -15.0f, 0.5f, 0.0f, -5.0f, 0.0f },
        { M::ExpandDown, -30.0f, 1.0f, 0.0f, -40.0f, 10.0f },
        { M::ExpandDown, -30.0f, 1.0f, 0.0f, -20.0f, 0.0f },
        { M::ExpandUp, -30.0f, 1.0f, 0.0f, -20.0f, -10.0f },
        { M::ExpandUp, -30.0f, 1.0f, 0.0f, -40.0f, 0.0f },
        { 7, -20.0f, 0.5f, 0.0f, -10.0f, 0.0f },
        { -1, -20.0f, 0.5f, 0.5f, -10.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        comp.setMode((M) c.mode);
        comp.getMidiParam(CompressorProcessor::thresholdIndex)->setParamValue(c.threshold);
        comp.getMidiParam(CompressorProcessor::ratioIndex)->setParamValue(c.ratio);
        comp.getMidiParam(CompressorProcessor::kneeIndex)->setParamValue(c.knee);
        // The -200 row becomes a true zero, which exercises the silence path: (-100 + 15) * 0.5 =
        // -42.5. Other levels convert as amplitudes, so -20 dB is 0.1.
        const float level = c.levelDb <= -200.0f ? 0.0f : std::pow(10.0f, c.levelDb / 20.0f);
        EXPECT_NEAR(comp.getGainTargetFor(level), c.expected, 2.0e-3f)
            << "mode " << c.mode << " at " << c.levelDb << " dB, knee " << c.knee;
    }

    comp.getMidiParam(CompressorProcessor::ratioIndex)->setParamValue(0.5f);
    comp.getMidiParam(CompressorProcessor::thresholdIndex)->setParamValue(-60.0f);
    EXPECT_NEAR(comp.getSaturationGain(), 0.5, 1.0e-6);
}

// Sweeps the level in 0.05 dB steps through the four modes and limits the jump between
// neighbouring targets. The threshold of -30 lies in the middle of the sweep, so both sides of the
// curve and the whole knee are crossed.
TEST(CompressorGainComputer, TheSoftKneeJoinsTheHardCurveWithoutAStepInEveryMode)
{
    CompressorProcessor comp;
    comp.getMidiParam(CompressorProcessor::thresholdIndex)->setParamValue(-30.0f);
    comp.getMidiParam(CompressorProcessor::ratioIndex)->setParamValue(0.8f);
    comp.getMidiParam(CompressorProcessor::kneeIndex)->setParamValue(0.25f);
    for (int mode = 0; mode < 4; ++mode)
    {
        comp.setMode((CompressorProcessor::CompressorMode) mode);
        // Seeded with the sweep's first level, so the first comparison sees no jump.
        float last = comp.getGainTargetFor(std::pow(10.0f, -60.0f / 20.0f));
        for (float db = -60.0f; db <= 0.0f; db += 0.05f)
        {
            // The limit comes to 0.8 * 0.05 + 0.02 = 0.06 dB a step.
            const float g = comp.getGainTargetFor(std::pow(10.0f, db / 20.0f));
            // The curve's slope is at most the ratio; the 0.1 dB hand-over to the hard curve adds a little.
            ASSERT_LT(std::abs(g - last), 0.8f * 0.05f + 0.02f) << "mode " << mode << " at " << db << " dB";
            last = g;
        }
    }
}

// Round trip through a ValueTree, then two sparse nodes that show how loadScene treats missing and
// out-of-range values.
TEST(CompressorScene, SavesAndRestoresTheRoutingAndTheDetectorEqualiser)
{
    juce::ValueTree node("Compressor");
    {
        // The saving instance lives in its own scope, so what the restored one gets can come from
        // the node alone.
        CompressorProcessor comp;
        comp.setMode(CompressorProcessor::ExpandDown);
        // The mode and the routing values differ from those of a new instance (CompressDown, 0, 2
        // and off), so a field that loadScene left alone would show.
        comp.midCompBy = 1;
        comp.sideCompBy = 0;
        comp.useMidSideMode = true;
        comp.sidechainEQ.getBand(5).set = comp.sidechainEQ.getBand(5).enabled = true;
        comp.sidechainEQ.setBandType(5, HP);
        comp.sidechainEQ.getMidiParam(BalvaneEQAP::firstBandParam(5))->setParamValue(1234.0f);
        comp.saveScene(node);
    }
    EXPECT_EQ((int) node["compressorMode"], 2);
    EXPECT_EQ((int) node["midCompBy"], 1);
    EXPECT_EQ((int) node["sideCompBy"], 0);
    EXPECT_TRUE((bool) node["useMidSideMode"]);
    // The key ends in the band's index.
    EXPECT_EQ((int) node["filterType5"], (int) HP);

    CompressorProcessor restored;
    restored.loadScene(node);
    EXPECT_EQ(restored.compressorMode.load(), CompressorProcessor::ExpandDown);
    EXPECT_EQ(restored.midCompBy.load(), 1);
    EXPECT_EQ(restored.sideCompBy.load(), 0);
    EXPECT_TRUE(restored.useMidSideMode.load());
    EXPECT_TRUE(restored.sidechainEQ.getBand(5).set);
    EXPECT_EQ(restored.sidechainEQ.getBand(5).getFilterType(), HP);
    EXPECT_NEAR(restored.sidechainEQ.getMidiParam(BalvaneEQAP::firstBandParam(5))->getParamValue(), 1234.0f, 0.5f);

    // A node without the keys: mode, routing and switch read 0, 0, 0 and off.
    restored.loadScene(juce::ValueTree("Compressor"));
    EXPECT_EQ(restored.compressorMode.load(), CompressorProcessor::CompressDown);
    EXPECT_EQ(restored.midCompBy.load(), 0);
    // A new instance has 2 here, so a missing key does not bring back the start value; it reads as
    // 0 and overwrites what the earlier load left.
    EXPECT_EQ(restored.sideCompBy.load(), 0);
    EXPECT_FALSE(restored.useMidSideMode.load());

    // A stored mode outside 0..3 is kept; the curve then changes nothing.
    juce::ValueTree odd("Compressor");
    odd.setProperty("compressorMode", 9, nullptr);
    restored.loadScene(odd);
    EXPECT_EQ((int) restored.compressorMode.load(), 9);
    // A level of 1.0 is 0 dB. With the start threshold of -15 and ratio of 0.5, CompressDown would
    // give 15 * 0.5 = 7.5, so the zero comes from the unknown mode.
    EXPECT_EQ(restored.getGainTargetFor(1.0f), 0.0f);
}

TEST(CompressorScene, TheStateKeepsWhetherTheDetectorIsFiltered)
{
    // The equaliser's switch is an object's "Enabled", which keeps its value with the settings; through
    // the compressor it belongs to the compressor's state.
    for (const float on : { 0.0f, 1.0f })
    {
        CompressorProcessor saved;
        saved.getMidiParam(CompressorProcessor::enableEqIndex)->setParamValue(on);
        // A second, ordinary parameter shows that the rest of the state came through as well.
        saved.getMidiParam(CompressorProcessor::thresholdIndex)->setParamValue(-30.0f);
        juce::ValueTree root("root");
        saved.saveToTree(root);

        CompressorProcessor restored;
        // Set to the opposite of the saved value, so the check passes only if the load really
        // writes it.
        restored.getMidiParam(CompressorProcessor::enableEqIndex)->setParamValue(1.0f - on);
        restored.loadFromTree(root);
        // The load may finish later on the message thread. The loop stops as soon as nothing is
        // pending and gives up after 200 pumps, about ten seconds.
        for (int i = 0; i < 200 && restored.isStateLoadPending(); ++i)
            pumpMessages();
        EXPECT_EQ(restored.getMidiParam(CompressorProcessor::enableEqIndex)->getParamValue(), on);
        EXPECT_EQ(restored.sidechainEQ.getEnabledParam().getParamValue(), on);
        EXPECT_NEAR(restored.getMidiParam(CompressorProcessor::thresholdIndex)->getParamValue(), -30.0f, 1.0e-4f);
    }
}
