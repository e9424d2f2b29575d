/*
 * Drives the envelope source in two ways: block by block through processAutomation on a state the
 * fixture owns, and by hand through startPlaying, stopPlaying and getValueAfter. The gated tests
 * feed an input level and watch the stage move as it crosses the trigger level. Their sample
 * counts follow the published internal rate, while the hand-driven tests set a rate on the
 * envelope itself. The internal rate lives in data shared through a SharedResourcePointer, so
 * whoever changes it has to put the earlier value back. Further tests cover scene records, the
 * master list and allocations.
 */
#include "framework/plugin/TestPlugin.h"
#include "modulation/sources/ADSRMod.h"
#include "modulation/sources/ModFactory.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
// An envelope driven block by block as a source list drives it, at a published internal rate.
struct ADSRModTest : ::testing::Test
{
    ADSRModTest() { shared->setInternalSampleRate(44100.0f); }
    ~ADSRModTest() override { shared->setInternalSampleRate(previousRate); }

    void run(float inputLevel, int numSamples)
    {
        // The same state goes in on each call, so the envelope carries on from where the previous
        // run left it. Tests rely on this to spread one gate over several blocks.
        state->inputLevel = inputLevel;
        state->numSamples = numSamples;
        adsr.processAutomation(state);
    }

    // Runs single-sample blocks until the stage changes; the sample count it took.
    int samplesUntilStageLeaves(int stage, float inputLevel, int limit = 100000)
    {
        // The stage is looked at after each one-sample block, so the count includes the sample
        // that caused the change. A stage that holds for the whole limit gives -1, which cannot be
        // mistaken for a count.
        for (int n = 1; n <= limit; ++n)
        {
            run(inputLevel, 1);
            if (state->stage != stage)
                return n;
        }
        return -1;
    }

    juce::SharedResourcePointer<MySharedData> shared;
    // Must stay below shared, since members are initialised in order of declaration. It also reads
    // the rate before the constructor body publishes 44100, so the destructor restores what was
    // there earlier.
    const float previousRate = shared->getInternalSampleRate();
    ADSRMod adsr;
    AutoMod::ModState::Ptr state { new AutoMod::ModState() };
};
} // namespace

TEST_F(ADSRModTest, IsTheFactorysKindThreeWithItsParameters)
{
    auto made = ModFactory::create(AutoMod::ADSR);
    ASSERT_NE(dynamic_cast<ADSRMod*>(made.get()), nullptr);
    EXPECT_EQ(made->getName(), "ADSR");

    EXPECT_EQ(adsr.getAttackParam().getUnits(), "ms");
    EXPECT_NEAR(adsr.getAttackParam().getValue(), 0.3f, 1e-6f);
    EXPECT_FLOAT_EQ(adsr.getSustainParam().getParamValue(), 50.0f);
    EXPECT_FLOAT_EQ(adsr.getReleaseParam().getParamValue(), 500.0f);
    // The parameter counts in percent by default, the level is a gain: 50 becomes 0.5.
    EXPECT_FLOAT_EQ(adsr.getSustainLevel(), 0.5f);
    EXPECT_FLOAT_EQ(adsr.getReleaseMs(), 500.0f);
    EXPECT_FLOAT_EQ(adsr.getTriggerLevel(), 0.5f);
}

// The gate compares strictly on both sides: an input above the trigger opens it, one below
// releases it, and exactly 0.5 leaves the stage as it was.
TEST_F(ADSRModTest, InputEqualToTheTriggerNeitherOpensNorReleases)
{
    run(0.5f, 64);
    EXPECT_FALSE(state->playing);
    EXPECT_EQ(state->stage, ADSRMod::idle);

    adsr.getAttackParam().setParamValue(0.1f);
    adsr.getDecayParam().setParamValue(0.1f);
    // At 44100 an attack and a decay of 0.1 ms last under five samples each, so 64 samples are
    // plenty to reach sustain.
    run(0.9f, 64);
    ASSERT_EQ(state->stage, ADSRMod::sustain);
    run(0.5f, 64);
    EXPECT_EQ(state->stage, ADSRMod::sustain);
    EXPECT_FLOAT_EQ(state->getLastOutput(), 0.5f);
    run(0.4f, 64);
    EXPECT_EQ(state->stage, ADSRMod::release);
}

// 0.1 ms at 44100 is 4.41 samples, so four samples are not enough and the fifth ends the attack.
// No syncParams call is needed here, as processAutomation takes up the new attack time itself.
TEST_F(ADSRModTest, AttackOfATenthOfAMillisecondAt44100EndsOnTheFifthSample)
{
    adsr.getAttackParam().setParamValue(0.1f);
    ASSERT_FLOAT_EQ(adsr.getAttackParam().getParamValue(), 0.1f);
    EXPECT_EQ(samplesUntilStageLeaves(ADSRMod::idle, 1.0f), 1);
    // The sample that opened the gate was the first of the attack.
    EXPECT_EQ(samplesUntilStageLeaves(ADSRMod::attack, 1.0f) + 1, 5);
    EXPECT_EQ(state->stage, ADSRMod::decay);
}

// 100 ms at 88200 is 8820 samples; at the fixture's 44100 it would be 4410. The attack must
// therefore survive 8819 samples and end on the next one.
TEST_F(ADSRModTest, TimesFollowThePublishedInternalRate)
{
    shared->setInternalSampleRate(88200.0f);
    adsr.getAttackParam().setParamValue(100.0f);
    adsr.syncParams();
    ASSERT_FLOAT_EQ(adsr.getAttackMs(), 100.0f);

    for (int done = 0; done < 8819;)
    {
        // 8819 is no multiple of 512: seventeen full blocks make 8704 and the last one takes the
        // remaining 115. The stage must not depend on how the samples are cut into blocks.
        const int n = juce::jmin(512, 8819 - done);
        run(1.0f, n);
        done += n;
    }
    EXPECT_EQ(state->stage, ADSRMod::attack);
    run(1.0f, 1);
    EXPECT_EQ(state->stage, ADSRMod::decay);
}

TEST(ADSRModInMasterList, AttackOfOneHundredMillisecondsEndsAfter8820SamplesAt88200Internal)
{
    juce::SharedResourcePointer<MySharedData> shared;
    // This test has no fixture to restore the shared rate, and preparing the master leads to an
    // internal rate of 88200, so the earlier value is read first and put back at the end.
    const float previousRate = shared->getInternalSampleRate();
    TestPlugin master(2);
    master.setAsMasterProcessor(true);
    master.prepareToPlay(44100.0, 441);
    ASSERT_EQ(master.getInternalSampleRate(), 88200.0);

    auto source = master.addMod(AutoMod::ADSR);
    auto* adsr = dynamic_cast<ADSRMod*>(source.get());
    ASSERT_NE(adsr, nullptr);
    adsr->getAttackParam().setParamValue(100.0f);
    adsr->setTriggerLevel(0.1f);

    // The modulation stage of one host block of 441 samples: 882 internal samples; ten of them are 8820.
    juce::AudioBuffer<float> work(2, 882);
    juce::MidiBuffer midi;
    auto block = [&] {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill(work.getWritePointer(ch), 0.8f, 882);
        master.buildMods(work, midi);
    };
    // Nine blocks are 7938 samples, still 882 short of the end of the attack; the tenth block
    // completes it.
    for (int i = 0; i < 9; ++i)
        block();
    ASSERT_GT(adsr->getNumActiveStates(), 0);
    // The state is fetched once and read again after the tenth block, so the check also needs the
    // source to go on using the same state object.
    auto running = adsr->getActiveState(0);
    EXPECT_GT(adsr->getLastInputLevel(), 0.5f);
    EXPECT_EQ(running->stage, ADSRMod::attack);
    block();
    EXPECT_EQ(running->stage, ADSRMod::decay);
    shared->setInternalSampleRate(previousRate);
}

TEST_F(ADSRModTest, RisingDuringReleaseRestartsTheAttackFromZero)
{
    adsr.getAttackParam().setParamValue(10.0f);
    adsr.getDecayParam().setParamValue(10.0f);
    // Attack and decay take 441 samples each, so 4410 samples end well inside sustain, at 0.5. Ten
    // samples of a 500 ms release, which is 22050 samples long, hardly lower that.
    run(1.0f, 4410);
    run(0.0f, 10);
    ASSERT_EQ(state->stage, ADSRMod::release);
    ASSERT_GT(state->getLastOutput(), 0.4f);

    run(1.0f, 1);
    EXPECT_EQ(state->stage, ADSRMod::attack);
    // One sample into a 10 ms attack from zero, far below the release level it left.
    EXPECT_LT(state->getLastOutput(), 0.01f);
}

// With decibel units the level is 10^(dB / 20), so -6 gives 0.501187, and the bottom of the scale
// counts as silence: -100 and -110 are both expected as 0. The range is widened first so that it
// covers these values.
TEST_F(ADSRModTest, SustainInDecibels)
{
    auto& s = adsr.getSustainParam();
    s.setUnits("dB");
    s.setMaxRange(-120.0f, 0.0f);
    s.setRange(-120.0f, 0.0f);

    for (auto [db, level] : { std::pair { -100.0f, 0.0f }, { -110.0f, 0.0f }, { -6.0f, 0.501187f }, { 0.0f, 1.0f } })
    {
        s.setParamValue(db);
        adsr.syncParams();
        EXPECT_NEAR(adsr.getSustainLevel(), level, 1e-5f) << db;
    }
}

TEST_F(ADSRModTest, SoftStartContinuesFromTheCurrentLevel)
{
    // At a rate of 1000 one sample is one millisecond, so times in ms can be read directly as
    // sample counts.
    adsr.setSampleRate(1000);
    adsr.getAttackParam().setParamValue(100.0f);
    adsr.getAttackSlopeParam().setParamValue(0.0f); // straight line
    adsr.syncParams();
    adsr.startPlaying(true);
    EXPECT_NEAR(adsr.getValueAfter(50), 0.5f, 1e-5f);

    adsr.stopPlaying(true);
    ASSERT_TRUE(adsr.isInRelease());
    // Passing false keeps the level instead of starting from zero. The release had begun at 0.5,
    // and a straight 100-sample attack reaches 0.5 at position 50, so the attack resumes there.
    adsr.startPlaying(false);
    EXPECT_NEAR(adsr.getCurrentState()->position, 50.0f, 0.05f);
}

// A second soft stop must not take a new release level or rewind the position, or repeated stops
// would stretch the release. Passing false to stopPlaying skips the release and drops the output
// to zero at once.
TEST_F(ADSRModTest, StoppingDuringReleaseChangesNothingAndAHardStopSilences)
{
    adsr.setSampleRate(1000);
    adsr.startPlaying(true);
    adsr.getValueAfter(200);
    adsr.stopPlaying(true);
    const float level = adsr.getCurrentState()->releaseLevel;
    adsr.getValueAfter(10);
    const float position = adsr.getCurrentState()->position;

    adsr.stopPlaying(true);
    EXPECT_EQ(adsr.getCurrentState()->releaseLevel, level);
    EXPECT_EQ(adsr.getCurrentState()->position, position);

    adsr.stopPlaying(false);
    EXPECT_FALSE(adsr.isPlaying());
    EXPECT_EQ(adsr.getValueAfter(10), 0.0f);
    EXPECT_EQ(adsr.getCurrentEnvelopValue(), 0.0f);
}

// Both stages are 44.1 samples long, so a single step of 1000 has to carry the remainder from
// attack into decay and on into sustain.
TEST_F(ADSRModTest, OneCallMayCrossAttackAndDecay)
{
    adsr.setSampleRate(44100);
    adsr.getAttackParam().setParamValue(1.0f);
    adsr.getDecayParam().setParamValue(1.0f);
    adsr.syncParams();
    adsr.startPlaying(true);
    EXPECT_FLOAT_EQ(adsr.getValueAfter(1000), 0.5f);
    EXPECT_EQ(adsr.getCurrentState()->stage, ADSRMod::sustain);
}

TEST_F(ADSRModTest, ApplyToBlockClearsWhileIdleAndShapesMonoAndStereo)
{
    juce::AudioBuffer<float> stereo(2, 256);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill(stereo.getWritePointer(ch), 1.0f, 256);
    adsr.applyToBlock(stereo);
    // getWritePointer had reset the buffer's cleared flag, so a true result here means the idle
    // envelope cleared the buffer as a whole.
    EXPECT_TRUE(stereo.hasBeenCleared());
    EXPECT_EQ(stereo.getMagnitude(0, 256), 0.0f);

    adsr.setSampleRate(44100);
    // 10 ms are 441 samples, so a block of 256 lies wholly inside the attack and its gain keeps
    // rising. As the input is 1, each output sample is the envelope value itself.
    adsr.getAttackParam().setParamValue(10.0f);
    adsr.startPlaying(true);
    juce::AudioBuffer<float> mono(1, 256);
    juce::FloatVectorOperations::fill(mono.getWritePointer(0), 1.0f, 256);
    adsr.applyToBlock(mono);
    EXPECT_GT(mono.getSample(0, 255), mono.getSample(0, 10));
    EXPECT_GT(mono.getSample(0, 10), 0.0f);
    EXPECT_NEAR(mono.getSample(0, 255), adsr.getCurrentEnvelopValue(), 1e-6f);
    EXPECT_GT(adsr.getOutputLevel(), 0.0f);
}

TEST_F(ADSRModTest, SceneKeepsTheTriggerLevelWhenTheRecordHasNone)
{
    adsr.setTriggerLevel(0.25f);
    adsr.getReleaseParam().setParamValue(1200.0f);
    juce::ValueTree node("mod0");
    adsr.saveScene(node);
    EXPECT_FLOAT_EQ(static_cast<float>(node[ADSRMod::triggerLevelId]), 0.25f);

    ADSRMod other;
    other.setTriggerLevel(0.75f);
    other.loadScene(node);
    EXPECT_FLOAT_EQ(other.getTriggerLevel(), 0.25f);
    EXPECT_NEAR(other.getReleaseMs(), 1200.0f, 0.5f);

    // Without the property, loading leaves the trigger level the object already had, here 0.75,
    // rather than a default.
    node.removeProperty(ADSRMod::triggerLevelId, nullptr);
    other.setTriggerLevel(0.75f);
    other.loadScene(node);
    EXPECT_FLOAT_EQ(other.getTriggerLevel(), 0.75f);
}

TEST_F(ADSRModTest, SteadyBlocksAllocateNothing)
{
    // The first block and the buffer come before the counting scope, so one-time setup is not
    // counted. The silent blocks at 0, 5, 10 and 15 make the loop cover releases and new attacks
    // as well as held notes.
    run(1.0f, 512);
    juce::AudioBuffer<float> block(2, 512);
    AllocationCounter::Scope scope;
    for (int i = 0; i < 20; ++i)
        run(i % 5 == 0 ? 0.0f : 1.0f, 512);
    adsr.applyToBlock(block);
    EXPECT_EQ(scope.count(), 0u);
}

TEST_F(ADSRModTest, WithoutTheDecayStageTheAttackGoesStraightToTheSustainLevel)
{
    adsr.setSampleRate(1000);
    adsr.setAttack(100.0f);
    adsr.setRelease(100.0f);
    adsr.setSustain(0.25f);
    adsr.setDecaySustainEnabled(false);

    adsr.startPlaying(true);
    adsr.getValueAfter(100);
    EXPECT_EQ(adsr.getShownStage(), ADSRMod::sustain); // straight from the attack, no decay
    EXPECT_FLOAT_EQ(adsr.getValueAfter(500), 0.25f);
    adsr.stopPlaying(true);
    EXPECT_EQ(adsr.getShownStage(), ADSRMod::release);
    // Advancing by zero samples reads the level without moving the envelope.
    EXPECT_NEAR(adsr.getValueAfter(0), 0.25f, 1e-5f); // the release starts from the level reached

    // On again, the attack leads into the decay as before.
    adsr.setDecaySustainEnabled(true);
    adsr.startPlaying(true);
    adsr.getValueAfter(100);
    EXPECT_EQ(adsr.getShownStage(), ADSRMod::decay);
}

TEST_F(ADSRModTest, TheDecaySustainSwitchTravelsWithTheSceneAndOlderScenesKeepIt)
{
    juce::ValueTree scene("scene");
    adsr.setDecaySustainEnabled(false);
    adsr.saveScene(scene);

    ADSRMod other;
    other.loadScene(scene);
    EXPECT_FALSE(other.isDecaySustainEnabled());

    // Unlike the trigger level, a missing switch does not keep the current setting: other was just
    // set to off, and loading turns the stage back on.
    scene.removeProperty(ADSRMod::decaySustainId, nullptr);
    other.loadScene(scene);
    EXPECT_TRUE(other.isDecaySustainEnabled());
}
