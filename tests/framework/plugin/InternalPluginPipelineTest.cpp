/*
 * Drives a plug-in object through processBlock as a host would and checks what the pipeline does
 * around the subclass's own stage. That covers oversampling, cutting long blocks into pieces, the
 * mix and loading fades, MIDI levels and positions, program changes and MIDI learn. PipelinePlugin
 * lets a test supply the stage and the loading state and records what it was called with. Objects
 * are prepared before they run, since one without a sample rate passes its block through
 * untouched. Work that is handed to the message thread shows its effect after pump() has run the
 * message loop.
 */
#include "framework/plugin/TestPlugin.h"
#include "sampler/player/SamplePlayer.h"
#include "support/AllocationCounter.h"
#include "support/BareProcessor.h"
#include "support/CapturedMessageWindows.h"
#include "support/Meters.h"
#include "support/ProcessorFixture.h"
#include "support/ScriptedPlayHead.h"
#include "support/Signals.h"
#include "turntable/VantorelProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
// Runs the message loop for 20 ms so that posted work is carried out. Many tests end with it,
// which handles pending messages while the plug-in still exists.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }

// A plug-in object whose subclass stage, loading state and preset steps a test controls. Its nodes switch
// gains at once, so that only the pipeline's own ramps show.
class PipelinePlugin : public TestPlugin
{
public:
    explicit PipelinePlugin(bool master = false)
    {
        if (master)
            setAsMasterProcessor(true);
        getInputNode().setFadeSpeed(0.0f);
        getOutputNode().setFadeSpeed(0.0f);
    }
    // The threads are stopped here, while this class's members and overrides still exist. By the
    // time the base destructor runs, both are gone.
    ~PipelinePlugin() override { stopLoadThreads(); }

    void prepareToPlay_internal(double rate, int block) override
    {
        // Records what the pipeline passes on, which is the internal rate and block size, not the
        // host's: 44100 and 512 arrive as 88200 and 1024 at factor 2.
        preparedRate = rate;
        preparedBlock = block;
    }
    void processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        // The base implementation runs first, so the test's stage has the last word on the buffer
        // and the MIDI.
        TestPlugin::processBlock_internal(buffer, midi);
        // Calling an empty std::function throws, and tests may leave or make the stage empty.
        if (stage)
            stage(buffer, midi);
    }
    bool isLoading() override { return loading; }
    void nextPreset() override { ++nexts; }
    void prevPreset() override { ++prevs; }
    void setMixStage(bool on) { mixEnabled = on; }

    std::function<void(juce::AudioBuffer<float>&, juce::MidiBuffer&)> stage;
    bool loading = false;
    int nexts = 0, prevs = 0;
    double preparedRate = 0.0;
    int preparedBlock = 0;
};

// Prepares as a host would; the shared internal rate keeps the nodes running for objects that are not the master.
void prepare(PipelinePlugin& plugin, double rate, int block)
{
    // prepareToPlay does not store the rate in a juce::AudioProcessor. This call does, and a host
    // makes it first.
    plugin.setRateAndBufferSizeDetails(rate, block);
    plugin.prepareToPlay(rate, block);
    if (! plugin.isMasterProcessor())
        plugin.getSharedData().setInternalSampleRate(static_cast<float>(rate));
}

juce::AudioBuffer<float> constant(int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, samples);
    return buffer;
}

// Runs blocks of a constant through the plug-in and returns the output of all of them, channel 0.
std::vector<float> run(PipelinePlugin& plugin, int blocks, int block, float value)
{
    std::vector<float> out;
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        // Processing writes its output over the input, so each block needs a fresh constant.
        auto buffer = constant(2, block, value);
        plugin.processBlock(buffer, midi);
        for (int i = 0; i < block; ++i)
            out.push_back(buffer.getSample(0, i));
    }
    return out;
}

void silence(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { buffer.clear(); }

// Renders a block's first note-on as a step to 0.5 from the note's position: where MIDI acts shows in the output.
void renderFirstNoteAsAStep(juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi)
{
    // Cleared first, so a block without a note-on renders silence and not its input.
    buffer.clear();
    for (const auto m : midi)
        if (m.getMessage().isNoteOn())
        {
            // A position at or past the end is limited to the block's length, and the fill then
            // covers 0 samples.
            const int from = juce::jlimit(0, buffer.getNumSamples(), m.samplePosition);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill(buffer.getWritePointer(c, from), 0.5f, buffer.getNumSamples() - from);
            return;
        }
}

// A plug-in of another maker in an effect slot that plays its MIDI the same way.
class NoteStepInstance : public BareProcessor<juce::AudioPluginInstance>
{
public:
    NoteStepInstance()
        : BareProcessor(BusesProperties()
                            .withInput("In", juce::AudioChannelSet::stereo(), true)
                            .withOutput("Out", juce::AudioChannelSet::stereo(), true))
    {}
    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = "Note Step"; }
    bool acceptsMidi() const override { return true; }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        renderFirstNoteAsAStep(buffer, midi);
    }
};

// The first sample of channel 0 that leaves silence, or -1.
int onsetOf(const juce::AudioBuffer<float>& block)
{
    // Values up to 1.0e-4 count as silence, which lets small residue pass; the steps under test
    // reach 0.5.
    for (int i = 0; i < block.getNumSamples(); ++i)
        if (std::abs(block.getSample(0, i)) > 1.0e-4f)
            return i;
    return -1;
}
} // namespace

TEST(InternalPluginPipeline, TheMasterOversamplesBelow96000AndPublishesItsRates)
{
    struct Case
    {
        double rate;
        int block;
        bool master;
        int factor;
    };
    // For example, a master at 44100 with 512 samples runs at 88200 with 1024. The same rates
    // without the master flag stay as they are.
    for (auto c : { Case { 44100.0, 512, true, 2 }, Case { 48000.0, 64, true, 2 }, Case { 96000.0, 1024, true, 1 },
                    Case { 192000.0, 256, true, 1 }, Case { 44100.0, 512, false, 1 } })
    {
        PipelinePlugin plugin(c.master);
        prepare(plugin, c.rate, c.block);
        EXPECT_EQ(plugin.getOversamplingFactor(), c.factor) << c.rate;
        EXPECT_EQ(plugin.preparedRate, c.rate * c.factor) << c.rate;
        EXPECT_EQ(plugin.preparedBlock, c.block * c.factor) << c.rate;
        // The host's rate is reported without the factor.
        EXPECT_FLOAT_EQ(plugin.getHostSampleRate(), static_cast<float>(c.rate));
        // For the others the shared rate was written by prepare() above, so checking it would test
        // the helper and not the plug-in.
        if (c.master)
        {
            EXPECT_FLOAT_EQ(plugin.getSharedData().getInternalSampleRate(), static_cast<float>(c.rate * c.factor));
            EXPECT_EQ(plugin.getSharedData().getInternalBlockSize(), c.block * c.factor);
        }
        pump();
    }
}

TEST(InternalPluginPipeline, ARaisedFactorStaysRaisedAtAHigherRate)
{
    PipelinePlugin plugin(true);
    prepare(plugin, 44100.0, 512);
    // A master prepared for the first time at 96000 has factor 1. This one was raised to 2 at
    // 44100 and keeps it, which gives 96000 x 2 = 192000 and 512 x 2 = 1024.
    prepare(plugin, 96000.0, 512);
    EXPECT_EQ(plugin.getOversamplingFactor(), 2);
    EXPECT_EQ(plugin.preparedRate, 192000.0);
    EXPECT_EQ(plugin.getSharedData().getInternalBlockSize(), 1024);
    pump();
}

TEST(InternalPluginPipeline, OversamplingPassesTheBandAndTheSubclassSeesTheInternalBlock)
{
    PipelinePlugin plugin(true);
    prepare(plugin, 44100.0, 512);
    juce::AudioBuffer<float> in(2, 512 * 16), out(2, 512 * 16);
    Signals::sine(in, 1000.0, 44100.0, 0.5f);
    juce::MidiBuffer midi;
    for (int start = 0; start < in.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block(2, 512);
        for (int c = 0; c < 2; ++c)
            block.copyFrom(c, 0, in, c, start, 512);
        plugin.processBlock(block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom(c, start, block, c, 0, 512);
    }
    // The subclass was handed the doubled block, 2 x 512 samples.
    EXPECT_EQ(plugin.longestBlock, 1024);
    // The fade takes floor(0.05 x 44100) = 2205 samples, so the second half, from sample 4096 on,
    // lies wholly after it.
    const int tail = 512 * 8; // after the loading fade
    EXPECT_NEAR(
        Meters::gainInDecibelsAt(in.getReadPointer(0, tail), out.getReadPointer(0, tail), tail, 1000.0, 44100.0), 0.0,
        0.05);
    pump();
}

TEST(InternalPluginPipeline, TwicePreparedBlockRunsInPiecesOfThePreparedSize)
{
    for (bool master : { true, false })
    {
        PipelinePlugin plugin(master);
        prepare(plugin, 44100.0, 256);
        juce::AudioBuffer<float> buffer(2, 512);
        Signals::whiteNoise(buffer, 3, 0.5f);
        juce::MidiBuffer midi;
        // Position 300 falls in the second piece of 256, at 44 within it, so the note tests both
        // the splitting and the way back.
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 300);
        plugin.processBlock(buffer, midi);
        EXPECT_EQ(plugin.blocks, 2);
        // The master doubles each piece of 256 to 512 internal samples; the other object sees the
        // 256 as they are.
        EXPECT_EQ(plugin.longestBlock, master ? 512 : 256);
        EXPECT_TRUE(Meters::health(buffer).allClean());
        // The note must be counted once, although the block was run in two pieces.
        EXPECT_EQ(plugin.getHeldNotes(), 1);
        if (! master)
        {
            ASSERT_EQ(midi.getNumEvents(), 1); // the MIDI is put back together at the host's positions
            EXPECT_EQ((*midi.begin()).samplePosition, 300);
        }
        pump();
    }
}

TEST(InternalPluginPipeline, DisabledMixRampsToTheDryCopyOverFiveMilliseconds)
{
    PipelinePlugin plugin;
    plugin.setMixStage(true);
    plugin.stage = silence; // processed: silence; dry: the input
    prepare(plugin, 44100.0, 512);
    // 6 x 512 = 3072 samples, against a fade of 2205.
    run(plugin, 6, 512, 0.5f); // past the loading fade

    // The ramp moves linearly across each block; blocks of 55 samples show it sample by sample.
    plugin.getEnabledParam().setParamValue(0.0f);
    const auto out = run(plugin, 10, 55, 0.5f);
    const int ramp = 220; // floor(0.005 x 44100)
    // The ramp starts at the processed signal, which is silence here, so disabling causes no jump.
    EXPECT_EQ(out[0], 0.0f);
    // The dry share at sample k is k / 220: 0.125 at sample 55 and 0.25 at sample 110.
    for (int k : { 1, 55, 110, 219 })
        EXPECT_NEAR(out[static_cast<size_t>(k)], 0.5f * static_cast<float>(k) / ramp, 1e-5f) << k;
    for (size_t k = ramp; k < out.size(); ++k)
        ASSERT_FLOAT_EQ(out[k], 0.5f) << k;

    plugin.getEnabledParam().setParamValue(1.0f);
    plugin.getMixParam().setParamValue(25.0f);
    // The processed signal is silent, so a mix of 25 percent leaves 75 percent of the dry 0.5,
    // which is 0.375. 1024 samples are enough for the 220-sample ramp to finish before the last
    // one is read.
    const auto partly = run(plugin, 2, 512, 0.5f);
    EXPECT_FLOAT_EQ(partly.back(), 0.5f * 0.75f);
}

TEST(InternalPluginPipeline, TheMastersDisabledMixGivesItsInputAndFullMixIsBitIdentical)
{
    PipelinePlugin plugin(true);
    // The stage ignores its input and depends on the sample index alone, so each block of 480 has
    // the same known output. The shift by channel makes the two channels differ, so that a swap
    // would show.
    plugin.stage = [](juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(c, i, 0.25f * std::sin(0.01f * static_cast<float>(i + c)));
    };
    prepare(plugin, 96000.0, 480); // no oversampling: the output is the work buffer
    // 12 x 480 = 5760 samples, past the fade of floor(0.05 x 96000) = 4800.
    run(plugin, 12, 480, 0.5f);

    auto buffer = constant(2, 480, 0.5f);
    juce::MidiBuffer midi;
    plugin.processBlock(buffer, midi);
    // Compared exactly: at full mix even a rounding error from blending in the dry copy would fail
    // here.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 480; ++i)
            ASSERT_EQ(buffer.getSample(c, i), 0.25f * std::sin(0.01f * static_cast<float>(i + c))) << c << ":" << i;

    plugin.getEnabledParam().setParamValue(0.0f);
    const auto out = run(plugin, 2, 480, 0.5f); // ramp: floor(0.005 x 96000) = 480
    // The last sample of the ramp is not yet fully dry. From sample 480 on, the output must equal
    // the input exactly.
    EXPECT_GT(std::abs(out[479] - 0.5f), 0.0f);
    for (size_t k = 480; k < out.size(); ++k)
        ASSERT_EQ(out[k], 0.5f) << k;
    pump();
}

TEST(InternalPluginPipeline, PreparationFadesInFromDryAndLoadingFadesBackToDry)
{
    PipelinePlugin plugin;
    plugin.stage = silence;
    // The stage is silent, so the output is the dry share of 0.5 and shows the fade's position
    // directly.
    prepare(plugin, 48000.0, 480);
    const int fade = 2400; // floor(0.05 x 48000)

    auto out = run(plugin, 6, 480, 0.5f);
    EXPECT_EQ(out[0], 0.5f); // all dry at first
    // One step before the end a trace of the dry signal is left, about 0.5 / 2400, which shows
    // that the fade takes its full length.
    EXPECT_GT(out[fade - 1], 0.0f);
    EXPECT_LT(out[fade - 1], 0.01f);
    for (size_t k = fade; k < out.size(); ++k)
        ASSERT_EQ(out[k], 0.0f) << k;
    EXPECT_FALSE(plugin.isLoadingFadeClosed());

    plugin.loading = true;
    const int blocksBefore = plugin.blocks;
    out = run(plugin, 6, 480, 0.5f);
    // The fade spans 2400 / 480 = 5 blocks. The sixth block finds it closed and does not reach the
    // subclass.
    EXPECT_EQ(plugin.blocks, blocksBefore + fade / 480); // processing goes on until the fade has closed
    EXPECT_EQ(out[0], 0.0f);                             // starts at the processed signal
    EXPECT_GT(out[479], 0.0f);
    EXPECT_LT(out[fade - 1], 0.5f);
    for (size_t k = fade; k < out.size(); ++k)
        ASSERT_EQ(out[k], 0.5f) << k;
    EXPECT_TRUE(plugin.isLoadingFadeClosed());

    plugin.loading = false;
    prepare(plugin, 48000.0, 480); // every preparation closes the fade again
    EXPECT_TRUE(plugin.isLoadingFadeClosed());
    // The first sample is the input again, as after the first preparation.
    EXPECT_EQ(run(plugin, 1, 480, 0.5f)[0], 0.5f);
}

TEST(InternalPluginPipeline, ProgramChangesStepThroughThePresets)
{
    struct Case
    {
        std::vector<int> programs;
        int nexts;
        int prevs;
    };
    // The first change sets the reference and steps nowhere. Going from 5 to 12 or to 15 is one
    // step forward, whatever the distance, and coming back to 5 is one step back. The jump of 15
    // from 5 to 20 is ignored, as is a repeated number.
    for (const auto& c : { Case { { 5 }, 0, 0 }, Case { { 5, 12 }, 1, 0 }, Case { { 5, 4 }, 0, 1 },
                           Case { { 5, 20 }, 0, 0 }, Case { { 5, 5 }, 0, 0 }, Case { { 5, 15, 5 }, 1, 1 } })
    {
        PipelinePlugin plugin(true);
        prepare(plugin, 96000.0, 64);
        for (int program : c.programs)
        {
            juce::AudioBuffer<float> buffer(2, 64);
            juce::MidiBuffer midi;
            midi.addEvent(juce::MidiMessage::programChange(1, program), 3);
            plugin.processBlock(buffer, midi);
            // The steps are checked after the message loop has run, and each change is given its
            // own turn.
            pump();
        }
        EXPECT_EQ(plugin.nexts, c.nexts) << c.programs.size() << " changes, last " << c.programs.back();
        EXPECT_EQ(plugin.prevs, c.prevs) << c.programs.size() << " changes, last " << c.programs.back();
    }
}

TEST(InternalPluginPipeline, MidiActivityRisesAtOnceAndDecaysPerBlock)
{
    PipelinePlugin plugin(true);
    // Replaces the block's MIDI with one controller at full value, so that the output level can be
    // told from the input level.
    plugin.stage = [](juce::AudioBuffer<float>&, juce::MidiBuffer& midi) {
        midi.clear();
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 127), 1);
    };
    prepare(plugin, 96000.0, 64);

    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(127)), 0);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 64), 10);
    plugin.processBlock(buffer, midi);
    // The later controller with 64 counts, not the louder note-on with 127 before it.
    EXPECT_FLOAT_EQ(plugin.getMidiInputLevel(), 64.0f / 127.0f);          // the last message's value
    const auto newest = plugin.getSharedData().getRecentMidi().getRow(0); // the master's messages are kept
    // Row 0 is the newest message: 0xb0 is a controller on channel 1, and 0x90 in row 1 is the
    // note-on that came before it.
    EXPECT_EQ(newest.status, 0xb0);
    EXPECT_EQ(newest.data2, 64);
    EXPECT_EQ(plugin.getSharedData().getRecentMidi().getRow(1).status, 0x90);
    EXPECT_FLOAT_EQ(plugin.getMidiOutputLevel(), 1.0f);
    ASSERT_EQ(midi.getNumEvents(), 1); // the host receives what the subclass left
    EXPECT_TRUE((*midi.begin()).getMessage().isControllerOfType(7));

    // Powers of 0.9, each applied to the starting level and not to the level of the block before:
    // 0.504 becomes 0.454, then 0.408.
    const float expected[] = { 0.9f, 0.81f, 0.729f, 0.6561f, 0.59049f };
    float level = 64.0f / 127.0f;
    plugin.stage = {};
    for (float factor : expected)
    {
        juce::MidiBuffer empty;
        plugin.processBlock(buffer, empty);
        EXPECT_NEAR(plugin.getMidiInputLevel(), level * factor, 1e-6f);
    }
    // The starting level of about 0.504 needs 16 blocks at 0.9 to fall below 0.1; with these 20
    // there have been 25.
    for (int i = 0; i < 20; ++i)
    {
        juce::MidiBuffer empty;
        plugin.processBlock(buffer, empty);
    }
    EXPECT_EQ(plugin.getMidiInputLevel(), 0.0f); // dropped to 0 below 0.1
    pump();
}

TEST(InternalPluginPipeline, BypassedNoSampleRateAndNoAudioProcessingCases)
{
    juce::AudioBuffer<float> noise(2, 256);
    Signals::whiteNoise(noise, 5, 0.5f);
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    // Each case changes the buffers in place, so the noise and the single note are set up again
    // before every call.
    const auto call = [&](auto&& process) {
        buffer.makeCopyOf(noise);
        midi.clear();
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
        process();
    };
    // Unchanged means equal sample by sample, with the one MIDI event still there.
    const auto unchanged = [&] {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                if (buffer.getSample(c, i) != noise.getSample(c, i))
                    return false;
        return midi.getNumEvents() == 1;
    };

    PipelinePlugin plugin(true);
    prepare(plugin, 44100.0, 256);
    call([&] { plugin.processBlockBypassed(buffer, midi); });
    EXPECT_TRUE(unchanged());

    plugin.getSharedData().noAudioProcessing = true;
    call([&] { plugin.processBlock(buffer, midi); });
    plugin.getSharedData().noAudioProcessing = false;
    // In this mode the block comes back silent and without MIDI, unlike a bypass, which leaves
    // both as they came.
    EXPECT_EQ(Meters::peak(buffer), 0.0f);
    EXPECT_TRUE(midi.isEmpty());
    // Neither the bypassed block nor the silenced one reached the subclass.
    EXPECT_EQ(plugin.blocks, 0);

    PipelinePlugin unprepared; // sample rate 0
    call([&] { unprepared.processBlock(buffer, midi); });
    // Without a sample rate the block passes through as it came, and its note is not tracked as
    // held.
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(unprepared.getHeldNotes(), 0);
    pump();
}

// A master that takes two to four channels per side, as the main processor does; unlike the main processor,
// whose input is a timecode carrier that never reaches its output, it lets its input through.
class WidePipelinePlugin : public PipelinePlugin
{
public:
    WidePipelinePlugin() : PipelinePlugin(true) {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override
    {
        const auto in = layouts.getMainInputChannelSet().size(), out = layouts.getMainOutputChannelSet().size();
        // Accepts layouts in which input and output can differ in width, as long as each has two
        // to four channels.
        return in >= 2 && in <= 4 && out >= 2 && out <= 4;
    }
};

TEST(InternalPluginPipeline, WithoutOversamplingChannelsThreeAndFourRepeatTheStereoPair)
{
    auto processor = std::make_unique<WidePipelinePlugin>();
    ProcessorFixture fixture(*processor);
    // At 96000 the factor is 1, the case in which no oversampling takes place.
    ASSERT_TRUE(fixture.prepare(96000.0, 256, 4, 4));
    // 30 x 256 = 7680 samples go past the fade of 4800. Channel 3 is quieter and channel 4 silent
    // at the input, so either of them passed straight through would differ from the stereo pair.
    fixture.processBlocks(30, [](juce::AudioBuffer<float>& block, int index) {
        Signals::whiteNoise(block, index, 0.5f);
        block.applyGain(2, 0, block.getNumSamples(), 0.1f); // channels 3 and 4 of the input differ
        block.clear(3, 0, block.getNumSamples());
    });
    const auto& out = fixture.getBuffer();
    ASSERT_EQ(out.getNumChannels(), 4);
    // Without this check, four silent channels would pass the comparison below.
    EXPECT_GT(Meters::peak(out, 0), 0.0f);
    for (int c = 2; c < 4; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ(out.getSample(c, i), out.getSample(c - 2, i)) << c << ":" << i;
}

TEST(InternalPluginPipeline, TheMasterFollowsTheHostsPlayHead)
{
    PipelinePlugin plugin(true);
    ScriptedPlayHead host;
    host.bpm = 93.0;
    plugin.setPlayHead(&host);
    prepare(plugin, 44100.0, 128);
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    // A single block is enough for the host's tempo to appear in the shared play head.
    plugin.processBlock(buffer, midi);
    const auto position = plugin.getSharedPlayHead().getPosition();
    ASSERT_TRUE(position.hasValue());
    ASSERT_TRUE(position->getBpm().hasValue());
    EXPECT_DOUBLE_EQ(*position->getBpm(), 93.0);
    pump();
}

TEST(InternalPluginPipeline, SteadyMasterBlocksWithMidiAllocateNothing)
{
    PipelinePlugin plugin(true);
    ScriptedPlayHead host;
    plugin.setPlayHead(&host);
    // At half mix both the dry and the processed signal contribute to the output, so the
    // measurement covers both.
    plugin.getMixParam().setParamValue(50.0f);
    prepare(plugin, 44100.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // The note, its position and the controller value change from block to block, and the program
    // number cycles through 0, 1 and 2, so that program changes happen in the measured blocks too.
    auto fill = [&](int b) {
        Signals::whiteNoise(buffer, b, 0.5f);
        midi.clear();
        midi.addEvent(juce::MidiMessage::noteOn(1, 60 + b % 12, 0.8f), b % 512);
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, b % 128), 100);
        midi.addEvent(juce::MidiMessage::programChange(1, b % 3), 200);
    };
    // Three warm-up blocks take one-time allocations; the 37 blocks after them must make none.
    for (int b = 0; b < 3; ++b)
    {
        fill(b);
        plugin.processBlock(buffer, midi);
    }

    std::size_t allocations = 0;
    for (int b = 3; b < 40; ++b)
    {
        fill(b);
        // Opened after fill(), so that preparing the input is not counted.
        AllocationCounter::Scope scope;
        plugin.processBlock(buffer, midi);
        allocations += scope.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(Meters::health(buffer).allClean());
    pump();
}

TEST(InternalPluginPipeline, DisplayQueuesAreCreatedOnceOnRequest)
{
    PipelinePlugin plugin;
    // Queues exist for indices 0 and 1; any request beyond them here gets null and creates
    // nothing.
    EXPECT_EQ(plugin.getLockFreeQueue(2), nullptr);
    auto first = plugin.getLockFreeQueue(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getTotalSize(), 1024);
    EXPECT_EQ(plugin.getLockFreeQueue(1), first);
    EXPECT_NE(plugin.getLockFreeQueue(0), first);
}

TEST(InternalPluginPipeline, BlocksRunMidiLearnForTheParametersAndTheOutputNode)
{
    CapturedMessageWindows windows;
    PipelinePlugin plugin(true);
    plugin.addParam(new MidiParam("p0", juce::NormalisableRange<float>(0.0f, 1.0f)));
    prepare(plugin, 96000.0, 64);
    auto& param = *plugin.getMidiParam(0);
    auto& volume = plugin.getOutputNode().volume;

    const auto send = [&](int controller, int value) {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, controller, value), 0);
        plugin.processBlock(buffer, midi);
    };
    // Arms the learner, sends one controller and waits for the mapping, which is completed through
    // the message loop. 100 turns of 20 ms limit the wait to about two seconds, after which the
    // result is false.
    const auto learn = [&](MidiLearner& learner, int controller) {
        learner.mapNextMidi();
        send(controller, 1);
        for (int i = 0; i < 100 && ! learner.isMappedToMidi(); ++i)
            pump();
        return learner.isMappedToMidi();
    };

    ASSERT_TRUE(learn(param, 20));
    ASSERT_TRUE(learn(volume, 21));
    // Each controller now moves its own target to an end of the range: 127 takes the parameter to
    // 1, and 0 takes the output volume to -80.
    send(20, 127);
    send(21, 0);
    EXPECT_FLOAT_EQ(param.getValue(), 1.0f);
    EXPECT_FLOAT_EQ(volume.getParamValue(), -80.0f);
    pump();
}

TEST(InternalPluginPipeline, NonFiniteHostSamplesEnterAsSilenceAndLeaveNoTrace)
{
    PipelinePlugin plugin(true);
    prepare(plugin, 44100.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < 20; ++b)
    {
        Signals::whiteNoise(buffer, b, 0.5f);
        if (b == 3)
        {
            // One NaN and one infinity, in different channels and at different positions of one
            // block.
            buffer.setSample(0, 10, std::numeric_limits<float>::quiet_NaN());
            buffer.setSample(1, 20, std::numeric_limits<float>::infinity());
        }
        plugin.processBlock(buffer, midi);
        // Checked for every block, because a recursive filter or a fade that took in a NaN would
        // carry it into the blocks after this one.
        ASSERT_EQ(Meters::health(buffer).nans + Meters::health(buffer).infinities, 0) << b;
    }
    // The sound must go on after the bad block; an output muted for good would pass the check
    // above.
    EXPECT_GT(Meters::peak(buffer), 0.01f);
    pump();
}

// Inside an oversampled block positions are internal samples: an event in the middle of the host block acts in
// the middle of the work block, for the subclass, the effects chain and a learnt value that is read there (a
// sample player's launch button), and so in the middle of the host's output.
TEST(InternalPluginPipeline, MidiInTheMiddleOfTheHostBlockActsInTheMiddleOfTheOutput)
{
    CapturedMessageWindows windows; // learning shows a message
    // The order must match the names below, which are indexed by these values.
    enum Reader
    {
        subclass,
        effectsChain,
        learntValue
    };
    const char* const names[] = { "subclass", "effects chain", "learnt value" };
    struct Case
    {
        double rate;
        int factor;
        Reader reader;
    };
    for (const auto c :
         { Case { 96000.0, 1, subclass }, Case { 44100.0, 2, subclass }, Case { 96000.0, 1, effectsChain },
           Case { 44100.0, 2, effectsChain }, Case { 96000.0, 1, learntValue }, Case { 44100.0, 2, learntValue } })
    {
        SCOPED_TRACE(juce::String(names[c.reader]) + " at factor " + juce::String(c.factor));
        constexpr int block = 512, controller = 20;
        PipelinePlugin plugin(true);
        auto& launch = *plugin.addParam(new MidiParam("launch", juce::NormalisableRange<float>(0.0f, 1.0f)));
        // Marks the value as read inside the oversampled stage, so its changes have to be placed
        // at internal positions.
        launch.setReadAtInternalRate(true);
        prepare(plugin, c.rate, block);
        ASSERT_EQ(plugin.getOversamplingFactor(), c.factor);

        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        const auto process = [&](const juce::MidiMessage& event) {
            buffer.clear();
            midi.clear();
            // Host position 256 of 512 becomes 512 of 1024 at factor 2. Left unscaled, it would
            // act a quarter of the way in and come out near sample 128.
            midi.addEvent(event, block / 2);
            plugin.processBlock(buffer, midi);
        };
        if (c.reader == subclass)
            plugin.stage = renderFirstNoteAsAStep;
        else if (c.reader == effectsChain)
        {
            // The subclass clears the block, so any sound must come from the effect in the slot.
            plugin.stage = silence;
            plugin.getEffectsHost()->getEffect(0)->setPlugin(new NoteStepInstance());
        }
        else
        {
            launch.mapNextMidi();
            process(juce::MidiMessage::controllerEvent(1, controller, 1));
            // The mapping is completed through the message loop, as in the test of MIDI learn
            // above.
            for (int i = 0; i < 100 && ! launch.isMappedToMidi(); ++i)
                pump();
            ASSERT_TRUE(launch.isMappedToMidi());
            launch.getParam()->realTimeRecording = true;
            plugin.stage = [&launch](juce::AudioBuffer<float>& work, juce::MidiBuffer&) {
                // The curve has one value per internal sample. Multiplied by 0.5 and written over
                // the work buffer, it makes a change from 0 to 1 show as the same step to 0.5 as
                // in the other cases.
                const float* curve = launch.getParam()->buildAutomationCurve(work.getNumSamples(), 1000); // no ramp
                for (int ch = 0; ch < work.getNumChannels(); ++ch)
                    juce::FloatVectorOperations::multiply(work.getWritePointer(ch), curve, 0.5f, work.getNumSamples());
            };
        }

        // 30 x 512 = 15360 samples, against a loading fade of at most 4800. The controller sent is
        // the one after the learnt one, so the launch value is left alone.
        for (int b = 0; b < 30; ++b) // past the fades that follow preparation and a new slot
            process(juce::MidiMessage::controllerEvent(1, controller + 1, 0));
        // The output must be silent before the event, or the onset found afterwards would mean
        // nothing.
        ASSERT_EQ(onsetOf(buffer), -1);
        process(c.reader == learntValue ? juce::MidiMessage::controllerEvent(1, controller, 127)
                                        : juce::MidiMessage::noteOn(1, 60, 1.0f));
        // Two samples of tolerance are far less than the error of an unscaled position, which
        // would be about 128 samples.
        EXPECT_NEAR(onsetOf(buffer), block / 2, 2);
        pump();
    }
}

// The host's MIDI out has host positions, inside the host block, whatever the factor; while a load holds the
// subclass back, the block's own MIDI passes.
TEST(InternalPluginPipeline, MidiOutHasHostPositionsAndNeverPassesTheHostBlock)
{
    using Events = std::vector<std::pair<int, int>>; // position, first data byte
    struct Case
    {
        double rate;
        bool loading;
        Events expected;
    };
    for (const auto& c :
         { Case { 96000.0, false, { { 256, 60 }, { 511, 7 } } }, Case { 44100.0, false, { { 256, 60 }, { 511, 7 } } },
           Case { 44100.0, true, { { 256, 60 } } } })
    {
        PipelinePlugin plugin(true);
        plugin.stage = [](juce::AudioBuffer<float>& work, juce::MidiBuffer& blockMidi) {
            const int n = work.getNumSamples();
            // The last internal sample, 1023 at factor 2, maps to host position 511. The event at
            // n lies outside the block and must not reach the host, not even moved to its last
            // sample.
            blockMidi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 1), n - 1);
            blockMidi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 2), n); // past the block
        };
        prepare(plugin, c.rate, 512);
        // Preparation has left the fade closed, so a load set now holds the subclass back from the
        // first block on. Its two controllers are missing then, and the host's note passes at 256.
        plugin.loading = c.loading;
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 256);
        plugin.processBlock(buffer, midi);

        Events received;
        // data[1] is the byte after the status: the note number 60 or the controller number 7.
        for (const auto m : midi)
            received.emplace_back(m.samplePosition, m.data[1]);
        EXPECT_EQ(received, c.expected) << c.rate << (c.loading ? ", loading" : "");
        pump();
    }
}
