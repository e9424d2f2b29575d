// The five sample players inside the main processor: their host parameters, loading, the deck's hold on
// them, and what reaches "Out" when they play.
#include "sampler/player/SamplePlayer.h"
#include "support/AllocationCounter.h"
#include "support/CapturedMessageWindows.h"
#include "support/Meters.h"
#include "support/ProcessorFixture.h"
#include "support/Signals.h"
#include "support/StateLoading.h"
#include "support/TemporaryMakerFolders.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/deck/TurntableManager.h"

#include <gtest/gtest.h>

#include <functional>

#include <thread>

namespace
{
void writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    ASSERT_TRUE(stream->openedOk());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    ASSERT_NE(writer, nullptr);
    stream.release();
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()));
}

juce::File sineFile(const juce::File& folder, double seconds = 4.0)
{
    const auto file = folder.getChildFile("sine1k.wav");
    juce::AudioBuffer<float> audio(2, (int) (44100.0 * seconds));
    Signals::sine(audio, 1000.0, 44100.0, 0.25f);
    writeWav(file, audio, 44100.0);
    return file;
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return done();
}

using Meters::dominantFrequency;
using Meters::peakDb;

// The processor at 44.1 kHz and 512 samples (88.2 kHz inside), with a 1 kHz sine at 0.25 in a file.
struct PlayersInProcessor : ::testing::Test
{
    // As the host's plug-in (the master) it oversamples and follows the host's transport.
    explicit PlayersInProcessor(bool asMaster = false)
    {
        if (asMaster)
            processor.setAsMasterProcessor(true);
        EXPECT_TRUE(fixture.prepare(44100.0, 512));
        // The first preparation posts the default preset's load, which would empty a player loaded before it
        // ran; the processor, its deck and each player then load on their own load/save threads. Deliver
        // the post and wait for them all.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_TRUE(waitForStateLoad(processor));
        EXPECT_TRUE(waitForStateLoad(*processor.getDeck()));
        for (int i = 0; i < VantorelProcessor::numPlayers; ++i)
            EXPECT_TRUE(waitForStateLoad(player(i)));
    }

    SamplePlayer& player(int i) { return *processor.getSampler(i); }

    void loadSine(int i)
    {
        player(i).loadAudio(sineFile(folders.getRoot()));
        // The length is known before the loader has let go of the clip: wait for both.
        ASSERT_TRUE(pumpUntil([&] { return player(i).hasSamples() && ! player(i).getClip().isLoading(); }));
    }

    // Channel 0 of "Out" over the given time, with the input given by fill (silence without).
    std::vector<float> run(double seconds, const ProcessorFixture::Fill& fill = {})
    {
        std::vector<float> out;
        const int blocks = (int) std::ceil(seconds * 44100.0 / 512.0);
        fixture.processBlocks(blocks, fill, [&](const juce::AudioBuffer<float>& b, const juce::MidiBuffer&, int) {
            out.insert(out.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
        });
        return out;
    }

    TemporaryMakerFolders folders;
    VantorelProcessor processor;
    ProcessorFixture fixture { processor };
};
} // namespace

TEST(VantorelSamplers, PlayParametersAreTheLaunchButtonsOfTheFivePlayers)
{
    TemporaryMakerFolders folders;
    VantorelProcessor processor;
    auto* deck = processor.getDeck();
    for (int i = 0; i < VantorelProcessor::numPlayers; ++i)
    {
        auto* p = processor.getSampler(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getIndex(), i);
        EXPECT_EQ(p->getLinkedTurntable(), static_cast<DeckLink*>(deck));
        EXPECT_EQ(p->getEffectsHost()->getDisplayName(), "Sampler " + juce::String(i + 1));
        EXPECT_TRUE(processor.getMidiParam(2 + i)->isMetaParameter());
    }
    EXPECT_EQ(deck->getConnectedSamplers().size(), VantorelProcessor::numPlayers);
    EXPECT_EQ(deck->getActiveSampler(), processor.getSampler(0));

    processor.getParameters()[4]->setValue(1.0f); // "Play 3"
    EXPECT_EQ(processor.getSampler(2)->getParamValue(SamplePlayer::launchParam), 1.0f);
    for (int i : { 0, 1, 3, 4 })
        EXPECT_EQ(processor.getSampler(i)->getParamValue(SamplePlayer::launchParam), 0.0f) << i;

    // "Play 1" alone is beat-quantised to whole values, and so is the launch button it shares its value with.
    for (int i = 0; i < VantorelProcessor::numPlayers; ++i)
        EXPECT_EQ(processor.getSampler(i)->getMidiParam(SamplePlayer::launchParam)->getParam()->isWholeStep(), i == 0)
            << i;
}

TEST(VantorelSamplers, AFileGoesToTheFirstEmptyPlayerOrTellsThatNoneIsEmpty)
{
    TemporaryMakerFolders folders;
    CapturedMessageWindows windows;
    VantorelProcessor processor;
    const auto file = sineFile(folders.getRoot(), 0.5);

    juce::AudioBuffer<float> audio(2, 1000);
    audio.clear();
    processor.getSampler(1)->getClip().setBuffer(audio);
    processor.loadAudio(file);
    ASSERT_TRUE(pumpUntil([&] { return processor.getSampler(0)->hasSamples(); }));
    EXPECT_EQ(processor.getSampler(0)->getClip().getFile(), file);
    EXPECT_EQ(processor.getSharedData().getFocused(), processor.getSampler(0));

    for (int i = 2; i < VantorelProcessor::numPlayers; ++i)
        processor.getSampler(i)->getClip().setBuffer(audio);
    processor.loadAudio(file);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_TRUE(windows.getMessages().contains("No Empty Players"));
}

TEST(VantorelSamplers, ScenesNestTheFivePlayersAndRestoreTheClipFile)
{
    TemporaryMakerFolders folders;
    const auto file = sineFile(folders.getRoot(), 0.5);
    juce::MemoryBlock saved;
    {
        VantorelProcessor source;
        source.getSampler(0)->loadAudio(file);
        ASSERT_TRUE(pumpUntil([&] { return source.getSampler(0)->hasSamples(); }));
        source.getSampler(3)->loadAudio(folders.getRoot().getChildFile("missing.wav"));
        source.getStateInformation(saved);

        juce::ValueTree scene("scene");
        source.saveScene(scene);
        EXPECT_TRUE(scene.getChildWithName("vantorel").isValid());
        EXPECT_TRUE(scene.getChildWithName("turntableManager").isValid());
        for (int i = 0; i < VantorelProcessor::numPlayers; ++i)
            EXPECT_TRUE(scene.getChildWithName("Sampler" + juce::String(i)).isValid()) << i;
    }

    VantorelProcessor restored;
    restored.setStateInformation(saved.getData(), (int) saved.getSize());
    ASSERT_TRUE(waitForStateLoad(restored));
    ASSERT_TRUE(pumpUntil([&] { return restored.getSampler(0)->hasSamples(); }));
    EXPECT_EQ(restored.getSampler(0)->getClip().getFile(), file);
    EXPECT_FALSE(restored.getSampler(3)->isLoaded());

    // The players' part of the state is saved again as it was restored. "Resync" is left out: a player raises
    // it by itself while it syncs to the deck and drops it once in step, so it reads as whichever the save
    // happened to meet.
    const std::function<void(juce::ValueTree)> dropResync = [&dropResync](juce::ValueTree node) {
        node.removeChild(node.getChildWithName("Resync"), nullptr);
        for (auto child : node)
            dropResync(child);
    };
    const auto withoutResync = [&dropResync](const juce::ValueTree& player) {
        auto copy = player.createCopy();
        dropResync(copy);
        return copy.toXmlString();
    };
    juce::MemoryBlock again;
    restored.getStateInformation(again);
    const auto before = juce::ValueTree::readFromData(saved.getData(), saved.getSize());
    const auto after = juce::ValueTree::readFromData(again.getData(), again.getSize());
    for (int i = 0; i < VantorelProcessor::numPlayers; ++i)
    {
        const juce::Identifier node("Sampler" + juce::String(i));
        const auto a = before.getChildWithName(restored.getPlugID()).getChildWithName(node);
        const auto b = after.getChildWithName(restored.getPlugID()).getChildWithName(node);
        ASSERT_TRUE(a.isValid()) << i;
        EXPECT_EQ(withoutResync(a), withoutResync(b)) << i;
    }
}

//==== The deck's hold on its players =================================================================
namespace
{
// A deck without a manager and two players, one linked to it and one not, both playing a 30000-sample clip.
struct DeckWithPlayers : ::testing::Test
{
    static constexpr double rate = 80000.0; // one bar at 120 bpm in 4/4 is 160000 samples, 1/16 of it 10000

    DeckWithPlayers()
    {
        head.sampleRate = rate;
        deck.getSharedData().setInternalSampleRate((float) rate);
        deck.getSharedPlayHead().updateFromDAW(&head);
        deck.prepareToPlay(rate, 256);
        juce::AudioBuffer<float> audio(2, 30000);
        Signals::sine(audio, 440.0, rate, 0.5f);
        for (auto* p : { &linked, &unlinked })
        {
            p->setPlayHead(&head);
            p->prepareToPlay(rate, 256);
            p->getClip().setSampleRate((float) rate);
            p->getClip().setBuffer(audio);
        }
        linked.linkToTurntable(&deck);
        deck.connectSamplers({ &linked, &unlinked });
    }

    static void startAt(SamplePlayer& p, int position) { p.play(position, 1.0f, false); }

    static void render(SamplePlayer& p, int length)
    {
        juce::AudioBuffer<float> b(2, length);
        b.clear();
        juce::MidiBuffer midi;
        p.processBlock_internal(b, midi);
    }

    TemporaryMakerFolders folders;
    ScriptedPlayHead head;
    Turntable deck { nullptr };
    SamplePlayer linked, unlinked;
};
} // namespace

TEST_F(DeckWithPlayers, TheSliceWindowJumpsLinkedPlayersByOneWindowTimesTheirTempo)
{
    // Each player starts one sample past start; the window's edge is crossed at sample 9999 moving forward
    // and at samples 0 and 10000 moving back (the jump goes from the block's starting position).
    struct Case
    {
        float speed, tempo;
        int start;
        int jumpsAt;              // the last crossing
        double movedByThenByDeck; // the deck's movement in the block before it, a window per earlier crossing
    };
    constexpr int n = 10016;
    const Case cases[] = {
        { 1.0f, 1.0f, 20000, 9999, 9999.0 },
        { 1.0f, 2.0f, 25000, 9999, 9999.0 },
        { 1.0f, 1.0f, 2000, 9999, 9999.0 },
        { -1.0f, 1.0f, 2000, 10000, 0.0 }, // forward when moving back, at the first sample and a window later
    };
    deck.param(Turntable::sliceLengthParam).setParamValue(1.0f / 16.0f);
    deck.param(Turntable::sliceTriggerParam).setParamValue(1.0f);
    ASSERT_DOUBLE_EQ(deck.getInsetLength(), 10000.0);

    for (const auto& c : cases)
    {
        deck.param(Turntable::sliceTriggerParam).setParamValue(0.0f);
        deck.setMeasurePhase(0.0f);
        deck.param(Turntable::sliceTriggerParam).setParamValue(1.0f);
        linked.getMidiParam(SamplePlayer::tempoParam)->setParamValue(c.tempo);
        startAt(linked, c.start);
        startAt(unlinked, c.start);
        render(linked, 1);
        render(unlinked, 1);
        ASSERT_FLOAT_EQ(linked.getPlayPosition(), (float) c.start + 1.0f);

        std::vector<float> speeds((size_t) n, c.speed);
        deck.moveInset(speeds.data(), n);
        render(linked, n);
        render(unlinked, n);
        // The jump lands on the whole sample at or after its target (the player moves forward): where the
        // player stands at the crossing, the deck's movement in the block so far, less one window (both
        // scaled by its tempo). Here the player moves one sample per sample whatever the deck does.
        const double tempo = linked.getParamValue(SamplePlayer::tempoParam);
        const double target = c.start + 1.0 + (c.movedByThenByDeck - (double) c.speed * 10000.0) * tempo;
        EXPECT_NEAR(linked.getPlayPosition(), std::ceil(target) + n - c.jumpsAt, 1.0) << c.start << " " << c.speed;
        EXPECT_FLOAT_EQ(unlinked.getPlayPosition(), (float) (c.start + 1 + n)) << "never moved by the deck";
    }
}

TEST_F(DeckWithPlayers, StopAndTheCuePadsReachOnlyTheirPlayers)
{
    startAt(linked, 1000);
    startAt(unlinked, 1000);
    render(linked, 256);
    render(unlinked, 256);

    deck.param(Turntable::stopParam).setParamValue(1.0f);
    render(linked, 256);
    render(unlinked, 256);
    EXPECT_EQ(linked.getPlayState(), SamplePlayer::Stopped);
    EXPECT_EQ(unlinked.getPlayState(), SamplePlayer::Playing);
    EXPECT_EQ(deck.param(Turntable::stopParam).getParamValue(), 0.0f);

    // The first connected player is the pads' player: a set cue plays it from there, "Clear Cue" empties it.
    ASSERT_EQ(deck.getActiveSampler(), &linked);
    deck.param((Turntable::Param)(Turntable::firstCueParam + 2)).setParamValue(1.0f);
    render(linked, 100);
    EXPECT_FLOAT_EQ(linked.getPlayPosition(), 0.25f * 30000.0f + 100.0f);
    deck.param((Turntable::Param)(Turntable::firstClearCueParam + 2)).setParamValue(1.0f);
    EXPECT_EQ(linked.getCues().getCuePoint(2), -1.0f);
}

//==== What reaches "Out" =============================================================================
TEST_F(PlayersInProcessor, APlayingSineReachesOutAtItsLevelAndFollowsVelocitySpeedAndVolume)
{
    // In automation mode the deck follows the host's "Scratch", here exactly normal speed.
    processor.setToUseAutomation(true);
    processor.getMidiParam(1)->setParamValue(1.0f);
    loadSine(0);
    player(0).play(-1, 1.0f, false);
    auto out = run(1.0);
    auto [frequency, bin] = dominantFrequency(out, 44100.0);
    EXPECT_NEAR(frequency, 1000.0, bin);
    EXPECT_NEAR(peakDb(out, out.size() - 8192), -12.04, 0.2);
    const double full = peakDb(out, out.size() - 8192);

    player(0).play(-1, 0.5f, false);
    out = run(0.5);
    EXPECT_NEAR(peakDb(out, out.size() - 8192), full - 10.356, 0.05);

    player(0).play(-1, 1.0f, false);
    player(0).getMidiParam(SamplePlayer::speedParam)->setParamValue(-12.0f);
    out = run(0.5);
    std::tie(frequency, bin) = dominantFrequency(out, 44100.0);
    EXPECT_NEAR(frequency, 500.0, bin);

    player(0).getMidiParam(SamplePlayer::speedParam)->setParamValue(0.0f);
    player(0).getMidiParam(SamplePlayer::volumeParam)->setParamValue(-6.0f);
    out = run(0.5);
    EXPECT_NEAR(peakDb(out, out.size() - 8192), full - 6.0, 0.1);
}

TEST_F(PlayersInProcessor, TheHostsScratchDrivesThePlayersInAutomationMode)
{
    loadSine(0);
    processor.setToUseAutomation(true);
    processor.getMidiParam(1)->setParamValue(0.5f); // "Scratch"
    player(0).play(-1, 1.0f, false);
    const auto out = run(1.0);
    const auto [frequency, bin] = dominantFrequency(out, 44100.0);
    EXPECT_NEAR(frequency, 500.0, bin);
}

TEST_F(PlayersInProcessor, TheHostsScratchAtMinusOnePlaysTheClipBackFromTheTurn)
{
    // A sweep matches itself only where it is read the same way round at the same speed. The deck's speed
    // eases from 1 into -1 over several blocks, so the reference is the clip read along the player's own
    // positions (taken at each block's end) rather than a mirror of the forward run.
    const auto file = folders.getRoot().getChildFile("sweep.wav");
    juce::AudioBuffer<float> audio(2, (int) (44100.0 * 4.0));
    Signals::sweep(audio, 200.0, 4000.0, 44100.0, 0.25f);
    writeWav(file, audio, 44100.0);
    player(0).loadAudio(file);
    ASSERT_TRUE(pumpUntil([&] { return player(0).hasSamples() && ! player(0).getClip().isLoading(); }));

    processor.setToUseAutomation(true);
    processor.getMidiParam(1)->setParamValue(1.0f); // "Scratch"
    player(0).play(-1, 1.0f, false);
    run(1.5);
    const double turnedAt = player(0).getPlayPosition();
    processor.getMidiParam(1)->setParamValue(-1.0f);

    std::vector<float> out;
    std::vector<double> reference;
    double previous = turnedAt;
    const auto* clip = audio.getReadPointer(0);
    for (int b = 0; b < 40; ++b)
    {
        const auto block = run(512.0 / 44100.0);
        const double position = player(0).getPlayPosition();
        for (size_t i = 0; i < block.size(); ++i)
        {
            const double p = previous + (position - previous) * (double) i / (double) block.size();
            const auto k = juce::jlimit(0, audio.getNumSamples() - 2, (int) std::floor(p));
            reference.push_back((double) clip[k] + (p - k) * (double) (clip[k + 1] - clip[k]));
        }
        out.insert(out.end(), block.begin(), block.end());
        previous = position;
    }
    EXPECT_LT(previous, turnedAt - 0.3 * 44100.0) << "the player went on forwards";

    // From 50 ms after the turn on, at the processor's own delay (the best of the first 256 samples).
    const size_t from = (size_t) (0.05 * 44100.0), length = (size_t) (0.35 * 44100.0);
    double best = -1.0;
    for (size_t delay = 0; delay < 256; ++delay)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t k = from; k < from + length; ++k)
        {
            const double x = out[k + delay], y = reference[k];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        best = std::max(best, xy / std::sqrt(std::max(xx * yy, 1.0e-30)));
    }
    EXPECT_GE(best, 0.99);
}

TEST_F(PlayersInProcessor, TheCrossfaderClosesTheDecksPlayers)
{
    loadSine(0);
    player(0).play(-1, 1.0f, false);
    run(0.5);
    processor.getMidiParam(0)->setParamValue(1.0f); // "Crossfade" to the other deck's side
    const auto out = run(0.2);
    EXPECT_LT(peakDb(out, (size_t) (0.01 * 44100.0)), -120.0);
}

TEST_F(PlayersInProcessor, TheDecksInputNeverReachesOutWhileAPlayerLoads)
{
    const auto file = folders.getRoot().getChildFile("long.wav");
    juce::AudioBuffer<float> audio(2, (int) (44100.0 * 60.0));
    Signals::sine(audio, 300.0, 44100.0, 0.5f);
    writeWav(file, audio, 44100.0);

    juce::Random random(7);
    const ProcessorFixture::Fill noise = [&](juce::AudioBuffer<float>& b, int) {
        Signals::whiteNoise(b, random, 0.5f);
    };
    player(1).loadAudio(file);
    bool everLoading = false;
    for (int i = 0; i < 400 && ! player(1).hasSamples(); ++i)
    {
        everLoading |= player(1).getClip().isThreadRunning();
        const auto out = run(512.0 / 44100.0, noise);
        ASSERT_EQ(*std::max_element(out.begin(), out.end()), 0.0f) << "block " << i;
        ASSERT_EQ(*std::min_element(out.begin(), out.end()), 0.0f) << "block " << i;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    EXPECT_TRUE(everLoading);
    const auto after = run(0.1, noise);
    EXPECT_EQ(*std::max_element(after.begin(), after.end()), 0.0f);
}

TEST_F(PlayersInProcessor, FivePlayingPlayersAllocateNothingPerBlock)
{
    juce::AudioBuffer<float> clip(2, 88200);
    Signals::sine(clip, 440.0, 88200.0, 0.2f);
    for (int i = 0; i < VantorelProcessor::numPlayers; ++i)
    {
        player(i).getClip().setBuffer(clip);
        player(i).play(0, 1.0f, false);
    }
    size_t allocations = 1;
    std::thread audio([&] {
        fixture.processBlocks(4);
        AllocationCounter::Scope counting;
        for (int b = 0; b < 40; ++b)
        {
            for (int i = 0; i < VantorelProcessor::numPlayers; ++i)
                for (int j = 0; j < 8; ++j)
                    player(i).addPlayPoint(1000.0 * (j + 1), 120.0 * j, SamplePlayer::jumpGain);
            fixture.processBlock();
        }
        allocations = counting.count();
    });
    audio.join();
    EXPECT_EQ(allocations, 0u);
    for (int i = 0; i < VantorelProcessor::numPlayers; ++i)
        EXPECT_TRUE(player(i).isPlaying()) << i;
}

//==== The deck's sync, slices and speed reach its loops ==============================================
TEST_F(DeckWithPlayers, TheDecksResyncSlicesTouchAndPlaySpeedReachItsLinkedLoops)
{
    for (auto* p : { &linked, &unlinked })
    {
        p->setPlayMode(SamplePlayer::Loop);
        startAt(*p, 0);
        render(*p, 256);
        ASSERT_TRUE(p->isPlaying());
        p->getMidiParam(SamplePlayer::freqParam)->setParamValue(2.0f);
    }

    // A bar is 160000 samples: the 30000-sample clip is 0.1875 of one.
    deck.resync();
    EXPECT_EQ(linked.getParamValue(SamplePlayer::resyncParam), 1.0f);
    EXPECT_EQ(linked.getParamValue(SamplePlayer::freqParam), 1.0f);
    EXPECT_FLOAT_EQ(linked.getParamValue(SamplePlayer::tempoParam), 0.1875f);
    EXPECT_EQ(unlinked.getParamValue(SamplePlayer::freqParam), 2.0f) << "not the deck's";

    deck.param(Turntable::playSpeedParam).setParamValue(12.0f);
    EXPECT_DOUBLE_EQ(linked.calculateSyncTempo(), 2.0 * 0.1875);
    EXPECT_DOUBLE_EQ(unlinked.calculateSyncTempo(), 0.1875);
    deck.param(Turntable::playSpeedParam).setParamValue(0.0f);

    // "Slice 5" sends the linked player's sync target to the middle of its bar.
    deck.param((Turntable::Param)(Turntable::firstSliceParam + 4)).setParamValue(1.0f);
    EXPECT_FLOAT_EQ(linked.getSyncTarget(), 80000.0f);
    EXPECT_FLOAT_EQ(unlinked.getSyncTarget(), 0.0f);
    deck.param((Turntable::Param)(Turntable::firstSliceParam + 4)).setParamValue(0.0f);

    // While the deck is touched, "Resync" is cleared in every block.
    deck.param(Turntable::touchParam).setParamValue(1.0f);
    for (int b = 0; b < 3; ++b)
    {
        linked.getMidiParam(SamplePlayer::resyncParam)->setParamValue(1.0f);
        render(linked, 256);
        EXPECT_EQ(linked.getParamValue(SamplePlayer::resyncParam), 0.0f) << b;
    }
}

//==== Presses from the host and from MIDI ============================================================
namespace
{
// The first host sample of y whose magnitude reaches threshold, with the fraction of the way there.
double onsetOf(const std::vector<float>& y, float threshold)
{
    for (size_t i = 1; i < y.size(); ++i)
        if (std::abs(y[i]) >= threshold)
        {
            const float a = std::abs(y[i - 1]), b = std::abs(y[i]);
            return (double) i - 1.0 + (double) ((threshold - a) / (b - a));
        }
    return -1.0;
}

struct PressesInProcessor : PlayersInProcessor
{
    PressesInProcessor() : PlayersInProcessor(true)
    {
        // In automation mode the deck runs at exactly normal speed.
        processor.setToUseAutomation(true);
        processor.getMidiParam(1)->setParamValue(1.0f);
    }

    juce::AudioProcessorParameter& hostParam(const juce::String& name)
    {
        for (auto* p : processor.getParameters())
            if (p->getName(100) == name)
                return *p;
        ADD_FAILURE() << name;
        return *processor.getParameters()[0];
    }

    // One block with the event at a host offset; channel 0 of "Out" from that block on for the given time.
    std::vector<float> runWithEvent(const juce::MidiMessage& event, int offset, double seconds)
    {
        auto& midi = fixture.getMidi();
        midi.clear();
        midi.addEvent(event, offset);
        fixture.getBuffer().clear();
        fixture.processBlock();
        const auto& b = fixture.getBuffer();
        std::vector<float> out(b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
        const auto rest = run(seconds);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }
};
} // namespace

TEST_F(PressesInProcessor, TheHostsPlayOneStartsPlayerZeroInTheBlockOfThePress)
{
    loadSine(0);
    auto silent = run(0.2);
    EXPECT_EQ(*std::max_element(silent.begin(), silent.end()), 0.0f);

    hostParam("Play 1").setValue(1.0f);
    const auto pressed = run(512.0 / 44100.0);
    EXPECT_TRUE(player(0).isPlaying());
    EXPECT_GT(peakDb(pressed, 0), -80.0) << "heard in the block of the press";

    hostParam("Play 1").setValue(0.0f);
    const auto out = run(1.0);
    EXPECT_TRUE(player(0).isPlaying()) << "a one-shot plays on after its release";
    const auto [frequency, bin] = dominantFrequency(out, 44100.0);
    EXPECT_NEAR(frequency, 1000.0, bin);
    EXPECT_NEAR(peakDb(out, out.size() - 8192), -12.04, 0.2);
}

TEST_F(PressesInProcessor, LearntPressesActAtTheInternalSampleOfTheirHostOffset)
{
    loadSine(2);
    juce::MidiMessage notes[] = { juce::MidiMessage::noteOn(1, 60, 1.0f), juce::MidiMessage::noteOn(1, 62, 1.0f) };
    MidiParam* targets[] = { player(2).getMidiParam(SamplePlayer::launchParam), processor.getMidiParam(4) };
    ASSERT_EQ(targets[1]->getName(100), "Play 3");
    for (int t = 0; t < 2; ++t)
    {
        SCOPED_TRACE(t == 0 ? "sampler 2's Launch" : "the host's Play 3");
        MidiMessageParsed parsed(notes[t], juce::String());
        targets[t]->mapMidiCommand(parsed);

        // A press at host sample 0 sounds after the oversampler's delay; one at host sample 100 is the
        // same sound exactly 100 samples later (internal sample 200). Read unscaled it would be 50.
        double onsets[2] {};
        const int offsets[] = { 0, 100 };
        for (int k = 0; k < 2; ++k)
        {
            player(2).stop(-1);
            run(0.2);
            const auto out = runWithEvent(notes[t], offsets[k], 0.1);
            onsets[k] = onsetOf(out, 2.5e-4f);

            runWithEvent(juce::MidiMessage::noteOff(1, notes[t].getNoteNumber()), 0, 0.01);
            ASSERT_GT(onsets[k], 0.0);
        }
        EXPECT_NEAR(onsets[1] - onsets[0], 100.0, 1.0);
        EXPECT_TRUE(player(2).isPlaying());
    }
}

TEST_F(PressesInProcessor, ALoopStartedByPlayTwoEntersOnTheNextBarAndStaysOnTheGrid)
{
    // One bar at 120 bpm in 4/4 is 88200 host samples, 176400 inside; a click a little into the clip.
    constexpr int bar = 88200, click = 2000;
    juce::AudioBuffer<float> clip(2, 2 * bar);
    clip.clear();
    for (int c = 0; c < 2; ++c)
        clip.setSample(c, 2 * click, 0.5f);
    player(1).getClip().setBuffer(clip);
    player(1).setLooping(true);

    std::vector<float> heard = run(0.6); // into the first bar
    auto& play2 = hostParam("Play 2");
    const auto press = [&] {
        play2.setValue(1.0f);
        auto out = run(0.1);
        play2.setValue(0.0f);
        const auto released = run(0.4);
        out.insert(out.end(), released.begin(), released.end());
        return out;
    };
    auto out = press();
    heard.insert(heard.end(), out.begin(), out.end());
    EXPECT_TRUE(player(1).isLoopOn());
    EXPECT_FALSE(player(1).isPlaying()) << "waits for the bar";
    out = run(8.6 * bar / 44100.0); // the clicks of bars 1 to 8, and the bar windows they lie in
    heard.insert(heard.end(), out.begin(), out.end());

    juce::dsp::Oversampling<float> oversampler(2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                               false);
    oversampler.initProcessing(512);
    const double latency = oversampler.getLatencyInSamples();

    // The click's place in every bar from the next one on.
    std::vector<size_t> at;
    for (size_t from = 0; from + bar <= heard.size(); from += bar)
    {
        const auto peak = std::max_element(heard.begin() + (long) from, heard.begin() + (long) (from + bar),
                                           [](float a, float b) { return std::abs(a) < std::abs(b); });
        if (std::abs(*peak) > 0.05f)
            at.push_back((size_t) (peak - heard.begin()));
    }
    ASSERT_EQ(at.size(), 8u);
    EXPECT_EQ(at[0] / bar, 1u) << "entered on the bar after the press";
    const double delay = (double) at[0] - (double) (bar + click);
    EXPECT_GE(delay, 0.0);
    EXPECT_LE(delay, latency + 3.0) << "the oversampler's delay, " << latency;
    for (size_t k = 1; k < at.size(); ++k)
        EXPECT_NEAR((double) at[k] - (double) at[0], (double) (k * bar), 1.0) << k;

    // A second press lets it play on to its exit, the end of the clip, which is the bar. The blocks render
    // faster than real time, and a second press within 299 ms of the first would be a double press.
    juce::Thread::sleep(320);
    const auto before = heard.size();
    out = press();
    heard.insert(heard.end(), out.begin(), out.end());
    EXPECT_FALSE(player(1).isLoopOn());
    while (player(1).isPlaying() && heard.size() < before + 2 * bar)
    {
        out = run(512.0 / 44100.0);
        heard.insert(heard.end(), out.begin(), out.end());
    }
    EXPECT_EQ(player(1).getPlayState(), SamplePlayer::Stopped);
    EXPECT_NEAR(player(1).getPlayPosition(), 0.0f, 1.0f) << "stopped on the exit point";
    out = run(1.0);
    EXPECT_LT(peakDb(out, 0), -60.0);
}

TEST_F(PressesInProcessor, PressesFromMidiAndTheHostEveryBlockAllocateNothing)
{
    juce::AudioBuffer<float> clip(2, 88200);
    Signals::sine(clip, 440.0, 88200.0, 0.2f);
    for (int i : { 0, 1 })
        player(i).getClip().setBuffer(clip);
    MidiParam* launch = player(0).getMidiParam(SamplePlayer::launchParam);
    MidiMessageParsed parsed(juce::MidiMessage::noteOn(1, 64, 1.0f), juce::String());
    launch->mapMidiCommand(parsed);
    auto& play2 = hostParam("Play 2");

    size_t allocations = 1;
    std::thread audio([&] {
        const auto block = [&](int b) {
            auto& midi = fixture.getMidi();
            midi.clear();
            midi.addEvent(b % 2 == 0 ? juce::MidiMessage::noteOn(1, 64, 0.8f) : juce::MidiMessage::noteOff(1, 64),
                          (b * 37) % 512);
            play2.setValue(b % 2 == 0 ? 1.0f : 0.0f);
            fixture.processBlock();
        };
        for (int b = 0; b < 8; ++b)
            block(b);
        AllocationCounter::Scope counting;
        for (int b = 0; b < 40; ++b)
            block(b);
        allocations = counting.count();
    });
    audio.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(player(0).isPlaying());
    EXPECT_TRUE(player(1).isPlaying());
}
