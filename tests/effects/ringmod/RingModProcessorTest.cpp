/*
 * Plays noise, a sine and silence into a ring modulator and compares the output with values worked
 * out in the test from the input and the carrier the effect exposes. With its sections off the
 * expected output is twice the input times the carrier; with one section on, that product also
 * goes through a standalone copy of the section. The output overwrites the input, so the
 * sample-by-sample tests copy the input first, process the block, then read the carrier that block
 * used. The tests that go through the harness cover what the bare block operation leaves out, such
 * as allocation checks and tails that have to die away.
 */
#include "effects/ringmod/RingModProcessor.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
// 480 samples at 48 kHz are 10 ms, so the loops of 40 blocks below cover 0.4 s.
constexpr int block = 480;
// The ring modulator's own block operation runs directly: its pipeline's fades after preparation would
// blend its dry input in. The sections run through their pipelines, as in the effect.
void runDirect(RingModProcessor& r, juce::AudioBuffer<float>& buffer)
{
    // No MIDI events are wanted here; the empty buffer only fills the argument.
    juce::MidiBuffer midi;
    r.processBlock_internal(buffer, midi);
}

// Has the shape of a harness fill callback, so it can be handed to processBlocks by name. The
// offset keeps its numbers apart from the tests that pass a bare block index: block 0 gives 100
// here and 0 there.
void noise(juce::AudioBuffer<float>& b, int index) { Signals::whiteNoise(b, 100 + index, 0.25f); }

// The pointer is dereferenced unchecked, so the index has to be one the processor has, 0 to 19.
MidiParam& param(RingModProcessor& r, int index) { return *r.getMidiParam(index); }

// The section of the ring modulator under a switch, with a standalone copy set up the same way.
struct SectionCase
{
    // Names the section in failure messages, since one test body runs over several sections.
    const char* name;
    // Indices among the ring modulator's own parameters, not among those of the section they act
    // on.
    int enableIndex, mixIndex;
    // Returns a reference to the section living inside the given ring modulator, so it must not be
    // used after that object is gone.
    std::function<InternalPlugin&(RingModProcessor&)> section;
    // Builds a fresh instance on each call and hands its ownership to the caller.
    std::function<std::unique_ptr<InternalPlugin>()> make;
};

// The make functions set up what copying parameter values would not carry over: the flanger's beat
// quantization and the stereo section's random seed. The values themselves are left to the test,
// which reads them from the live section.
std::vector<SectionCase> sectionCases()
{
    return {
        { "flanger", RingModProcessor::flangerEnableIndex, RingModProcessor::flangerMixIndex,
          [](RingModProcessor& r) -> InternalPlugin& { return r.getFlanger(); },
          [] {
              // The ring modulator counts its flanger's rate in measures.
              auto f = std::make_unique<FlangerProcessor>();
              // The test copies values as 0 to 1 proportions, and a proportion gives the same rate
              // only on the same scale, so the quantization must be in place before the copy.
              f->getMidiParam(FlangerProcessor::freqIndex)->setBeatQuant(BeatQuantizations::straight);
              return std::unique_ptr<InternalPlugin>(std::move(f));
          } },
        { "chorus", RingModProcessor::chorusEnableIndex, RingModProcessor::chorusMixIndex,
          [](RingModProcessor& r) -> InternalPlugin& { return r.getChorus(); },
          [] { return std::unique_ptr<InternalPlugin>(std::make_unique<ChorusProcessor>()); } },
        { "stereo", RingModProcessor::stereoEnableIndex, RingModProcessor::stereoMixIndex,
          [](RingModProcessor& r) -> InternalPlugin& { return r.getStereo(); },
          [] {
              auto s = std::make_unique<StereoizerProcessor>();
              // Must equal the seed the section test gives the ring modulator's own stereo
              // section; with another seed the two would draw different random numbers and their
              // samples would not match.
              s->setRandomSeed(5);
              return std::unique_ptr<InternalPlugin>(std::move(s));
          } },
    };
}
} // namespace

// Identifiers and shown names are checked separately because they differ in confusing ways: index
// 5 is identified as "Tone" but shown as "Tear", while index 6 is identified as "ToneDepth" and
// shown as "Tone".
TEST(RingModProcessor, AliasesInDisplayOrderWithTheirLearnNames)
{
    RingModProcessor r;
    // Asserted rather than expected, because the loop below dereferences the parameters at 0 to 19
    // and reads two tables of 20 strings. A new parameter needs this count, both tables and the
    // loop bound changed together.
    ASSERT_EQ(r.getNumParams(), 20);
    EXPECT_EQ(r.getUniqueId(), 35);
    const char* learn[] = {
        "intPlugEnabled", "Mix",           "Freq",        "Warp",         "Phase",           "Tone",
        "ToneDepth",      "FlangerEnable", "FlangerMix",  "FlangerF",     "FlangerFeedback", "ChorusEnable",
        "ChorusMix",      "ChorusF",       "ChorusDepth", "StereoEnable", "StereoMix",       "StereoWidth",
        "StereoMin",      "StereoMax"
    };
    const char* shown[] = { "Enabled",
                            "Mix",
                            "Freq",
                            "Skew",
                            "Phase",
                            "Tear",
                            "Tone",
                            "Flanger Enable",
                            "Flanger Mix",
                            "Flanger F",
                            "Flanger Feedback",
                            "Chorus Enable",
                            "Chorus Mix",
                            "Chorus F",
                            "Chorus Depth",
                            "Stereo Enable",
                            "Stereo Mix",
                            "Stereo Width",
                            "Stereo Min",
                            "Stereo Max" };
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(param(r, i).getIdentifier().toString(), learn[i]) << i;
        EXPECT_EQ(param(r, i).getName(), shown[i]) << i;
    }
    // Aliases share their targets' values.
    param(r, RingModProcessor::stereoWidthIndex).setParamValue(0.25f);
    // Exact equality works because 0.25 has an exact float value and the alias and its target are
    // meant to be one value, not two kept in step by conversion.
    EXPECT_EQ(r.getStereo().getMidiParam(StereoizerProcessor::widthIndex)->getParamValue(), 0.25f);
    // The constructor's settings.
    EXPECT_EQ(param(r, RingModProcessor::freqIndex).getUnits(), "meas");
    EXPECT_EQ(param(r, RingModProcessor::flangerFreqIndex).getUnits(), "meas");
    EXPECT_EQ(param(r, RingModProcessor::flangerFreqIndex).getParamValue(), 0.25f); // on the power-of-two grid
    // Read as a proportion, so 0 means the bottom of the range whatever unit the parameter shows.
    EXPECT_EQ(param(r, RingModProcessor::toneIndex).getParamValueProp(), 0.0f);
    for (int i : { RingModProcessor::flangerEnableIndex, RingModProcessor::chorusEnableIndex,
                   RingModProcessor::stereoEnableIndex })
        EXPECT_EQ(param(r, i).getParamValue(), 0.0f) << i;
    EXPECT_NEAR(r.getFlanger().getMidiParam(FlangerProcessor::mixIndex)->getParamValue(), 100.0f, 1.0e-3f);
    // This is still the 0.25 written through the alias above, not a value from the constructor.
    EXPECT_NEAR(r.getStereo().getMidiParam(StereoizerProcessor::widthIndex)->getParamValue(), 0.25f, 1.0e-6f);
    EXPECT_EQ(r.getChorus().getMidiParam(ChorusProcessor::stereoIndex)->getParamValue(), 1.0f);
    EXPECT_TRUE(r.getFlanger().runsModulation());
}

// Checks the plain product for stereo and mono buffers. An input sample of 0.2 under a carrier
// sample of -0.5 has to come out as 2 x 0.2 x -0.5 = -0.2, within 1e-6.
TEST(RingModProcessor, SectionsOffGiveTwiceTheInputTimesTheCarrier)
{
    for (int channels : { 2, 1 })
    {
        RingModProcessor r;
        EffectHarness harness(r);
        // The harness renders nothing in this loop, but its prepare call is still needed to give
        // the processor its rate and block size before the direct calls.
        harness.prepare(rate, block);
        // A buffer of the test's own rather than the harness's, so that its channel count can
        // follow the loop.
        juce::AudioBuffer<float> buffer(channels, block);
        juce::MidiBuffer midi;
        for (int b = 0; b < 40; ++b)
        {
            Signals::whiteNoise(buffer, b, 0.25f);
            juce::AudioBuffer<float> input;
            input.makeCopyOf(buffer);
            runDirect(r, buffer);
            const auto& carrier = r.getCarrierBuffer();
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < block; ++i)
                    ASSERT_NEAR(buffer.getSample(c, i), 2.0f * input.getSample(c, i) * carrier.getSample(c, i), 1.0e-6f)
                        << channels << " channels, block " << b;
        }
    }

    // Silence stays silence, with every section on too.
    RingModProcessor r;
    // Zero input makes the product zero whatever the carrier does, so a peak of exactly 0 also
    // shows that none of the switched-on sections adds a signal of its own.
    for (int i : { RingModProcessor::flangerEnableIndex, RingModProcessor::chorusEnableIndex,
                   RingModProcessor::stereoEnableIndex })
        param(r, i).setParamValue(1.0f);
    EffectHarness harness(r);
    harness.prepare(rate, block);
    harness.processBlocks(
        30, {}, [](const juce::AudioBuffer<float>& b, int index) { ASSERT_EQ(Meters::peak(b), 0.0f) << index; });
}

// Since 2 sin(a) sin(b) = cos(a - b) - cos(a + b), the doubled product of a 1000 Hz sine and a 128
// Hz carrier is two tones, at 872 and 1128 Hz, each as strong as the input. The input tone itself
// vanishes.
TEST(RingModProcessor, ASineCarrierSplitsASineIntoItsSumAndDifference)
{
    // 1/256 measure at 120 bpm in 4/4 is a 128 Hz carrier.
    RingModProcessor r;
    // This is exactly 1/256. A measure lasts 2 s at 120 bpm, so one carrier period is 2 / 256 s =
    // 7.8125 ms, which is 128 Hz.
    param(r, RingModProcessor::freqIndex).setParamValue(0.00390625f);
    EffectHarness harness(r);
    // The carrier's period is counted in measures, so its frequency hangs on the tempo: at 60 bpm
    // the same setting would give 64 Hz.
    harness.getPlayHead().bpm = 120.0;
    harness.prepare(rate, block);
    const double fs = 1000.0, amplitude = 0.25;
    double phase = 0.0;
    const auto y = harness.render(48000, [&](juce::AudioBuffer<float>& b, int) {
        Signals::sine(b, fs, rate, (float) amplitude, phase);
        // Carries the phase from block to block so that the sine runs on without a jump. With
        // these numbers a block holds 1000 x 480 / 48000 = 10 whole cycles.
        phase += juce::MathConstants<double>::twoPi * fs * block / rate;
    });
    const auto dominant = Meters::dominantFrequency(y, rate);
    // The two tones are equally strong, so the spectral peak may land on either one. 1128 lies 256
    // Hz above 872, hence that allowance plus the measurement's own uncertainty.
    ASSERT_NEAR(std::abs(dominant.first - 872.0), 0.0, 256.0 + dominant.second);
    for (double f : { fs - 128.0, fs + 128.0 })
        EXPECT_NEAR(Meters::toDb(Meters::toneAmplitude(y, f, rate, 0.25) / amplitude), 0.0, 0.1) << f;
    // The input tone has to be at least 60 dB down, which is an amplitude below 0.25 / 1000 =
    // 0.00025.
    EXPECT_LT(Meters::toDb(Meters::toneAmplitude(y, fs, rate, 0.25) / amplitude), -60.0);
}

// Runs the same noise along two paths: through the ring modulator with one section on, and as a
// hand-made product through a separate instance of that section. The two agree sample by sample
// only if settings, seed, preparation and the number of blocks processed match on both sides.
TEST(RingModProcessor, ASectionSwitchedOnSoundsLikeTheEffectBlendedByItsOwnMix)
{
    for (const auto& c : sectionCases())
    {
        RingModProcessor r;
        r.getStereo().setRandomSeed(5);
        param(r, c.enableIndex).setParamValue(1.0f);
        // A mix between the extremes makes both the dry and the wet part count; at 100 an error in
        // the dry part could go unnoticed.
        param(r, c.mixIndex).setParamValue(60.0f);
        auto reference = c.make();
        auto& section = c.section(r);
        // The reference takes every value the ring modulator gave its section (its base "Mix" among them),
        // then blends as the ring modulator does.
        for (int i = 0; i < section.getNumParams(); ++i)
            reference->getMidiParam(i)->updateValue(section.getMidiParam(i)->getParamValueProp(), true, 0.0);
        reference->getMixParam().setParamValue(section.getMixParam().getParamValue());
        // These switches are not among the parameters copied in the loop above, so they are set by
        // hand.
        reference->setForceDryCopy(true);
        reference->setRunModulation(section.runsModulation());
        reference->setLoadDefaultPreset(false);

        EffectHarness harness(r);
        harness.prepare(rate, block);
        // The reference is not run by the harness, so it has to be given a play head itself; a
        // flanger rate counted in measures means nothing without a tempo.
        reference->setPlayHead(&reference->getSharedPlayHead());
        reference->prepareToPlay(rate, block);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> expected(2, block);
        for (int b = 0; b < 40; ++b)
        {
            auto& buffer = harness.getBuffer();
            noise(buffer, b);
            juce::AudioBuffer<float> input;
            input.makeCopyOf(buffer);
            runDirect(r, buffer);
            const auto& carrier = r.getCarrierBuffer();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    expected.setSample(ch, i, 2.0f * input.getSample(ch, i) * carrier.getSample(ch, i));
            // At this point expected holds the dry product. It is worked on in place, first by the
            // section and then by the blend, so the order of these two calls cannot be swapped.
            reference->processBlock(expected, midi);
            reference->mixToBuffer(expected);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    ASSERT_NEAR(buffer.getSample(ch, i), expected.getSample(ch, i), 1.0e-6f)
                        << c.name << " block " << b << " channel " << ch << " sample " << i;
        }
        // Detaches the play head before the reference is destroyed at the end of this pass.
        reference->setPlayHead(nullptr);
    }
}

// Guards two things about a section's switch: turning it off takes effect within the very next
// block, and turning it on again starts from empty memory instead of replaying what was held when
// it went off.
TEST(RingModProcessor, ASectionSwitchedOffIsCutAndSwitchedOnAgainHoldsNoOldAudio)
{
    for (const auto& c : sectionCases())
    {
        RingModProcessor r;
        param(r, c.enableIndex).setParamValue(1.0f);
        EffectHarness harness(r);
        harness.prepare(rate, block);
        // Fills the section's memory with 0.2 s of noise, so that there is something that could
        // leak out later.
        harness.processBlocks(20, noise);

        // Off: the next block is the bare doubled product.
        param(r, c.enableIndex).setParamValue(0.0f);
        auto& buffer = harness.getBuffer();
        // Index 50 lies outside the 0 to 19 just played, so this block is not a repeat of one the
        // section has already heard.
        noise(buffer, 50);
        juce::AudioBuffer<float> input;
        input.makeCopyOf(buffer);
        // Run directly because a fade in the pipeline would blur the moment of the cut.
        runDirect(r, buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_NEAR(buffer.getSample(ch, i),
                            2.0f * input.getSample(ch, i) * r.getCarrierBuffer().getSample(ch, i), 1.0e-6f)
                    << c.name;

        // On again over silence: nothing of the noise it held comes back.
        param(r, c.enableIndex).setParamValue(1.0f);
        // The peak has to be exactly 0 in all four blocks; even a faint remnant of the earlier
        // noise fails.
        harness.processBlocks(4, {}, [&](const juce::AudioBuffer<float>& b, int index) {
            ASSERT_EQ(Meters::peak(b), 0.0f) << c.name << " block " << index;
        });
    }
}

TEST(RingModProcessor, ASceneLoadGivesTheSectionRatesTheirFullRanges)
{
    RingModProcessor r;
    auto& flangerRate = param(r, RingModProcessor::flangerFreqIndex);
    auto& chorusRate = param(r, RingModProcessor::chorusFreqIndex);
    // Taken before the ranges are narrowed below, as the reference for how far they are cut.
    const auto flangerFull = flangerRate.getMaxRange(), chorusFull = chorusRate.getMaxRange();
    auto& phase = param(r, RingModProcessor::phaseIndex);
    phase.setParamValue(90.0f);

    juce::ValueTree scene("scene");
    r.saveScene(scene);
    // Moves the phase away from the saved 90 after the scene is stored, so that finding 90 later
    // can come only from the load.
    phase.setParamValue(0.0f);
    EXPECT_TRUE(scene.getChildWithName(r.getCarrier().getNodeName()).isValid());
    EXPECT_TRUE(scene.getChildWithName(WaveGenProcessor::sceneChildId).isValid());

    // Cuts the range to its lower half: a full range of 0 to 4 would become 0 to 2. The load has
    // to undo this.
    flangerRate.setRange(flangerFull.start, 0.5f * (flangerFull.start + flangerFull.end));
    chorusRate.setRange(chorusFull.start, 0.5f * (chorusFull.start + chorusFull.end));
    // Makes sure the narrowing took hold; otherwise the range checks after the load would pass
    // without proving anything.
    ASSERT_LT(flangerRate.getCurrentRange().end, flangerFull.end);
    r.loadScene(scene);
    for (auto* p : { &flangerRate, &chorusRate })
    {
        EXPECT_EQ(p->getCurrentRange().start, p->getMaxRange().start);
        EXPECT_EQ(p->getCurrentRange().end, p->getMaxRange().end);
    }
    EXPECT_FALSE(r.getCarrier().getGenerator()->isStereo());

    // The carrier's node comes back through its own load.
    for (int wait = 0; wait < 200 && std::abs(phase.getParamValue() - 90.0f) > 0.5f; ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    // The loop above gives up after 200 waits of 10 ms, about 2 s, so a value that does not arrive
    // fails here instead of hanging the test.
    EXPECT_NEAR(phase.getParamValue(), 90.0f, 0.5f);
    for (int wait = 0; wait < 200 && r.isLoading(); ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_FALSE(r.isLoading());
}

// Has hardly any assertions of its own, because the harness checks the blocks it runs for
// allocations and unclean samples.
TEST(RingModProcessor, AllSectionsOnAllocateNothingAndNoiseThenSilenceStaysClean)
{
    RingModProcessor r;
    for (int i : { RingModProcessor::flangerEnableIndex, RingModProcessor::chorusEnableIndex,
                   RingModProcessor::stereoEnableIndex })
        param(r, i).setParamValue(1.0f);
    EffectHarness harness(r);
    harness.prepare(96000.0, 2048);
    EXPECT_EQ(r.getStereo().getFFTSize(), 2048);
    harness.processBlocks(60, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.5f); });
    // 200 blocks of 2048 samples at 96 kHz are about 4.3 s of silence, time for feedback and
    // delayed sound to decay under those checks.
    harness.processBlocks(200);
    // Prepares the same instance again at another rate and a smaller block, so buffers sized for
    // the first setup must not cause trouble in the second.
    harness.prepare(44100.0, 512);
    harness.processBlocks(20, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.5f); });
}
