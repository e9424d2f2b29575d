// A jog wheel scratching the deck through the built VST3 bundle: the platter's settings are written by an
// in-process processor, as a user's would be, and the speed is read from the sound of sampler 0's clip.
#include "framework/shared/SettingsFile.h"
#include "support/Meters.h"
#include "support/MessagePump.h"
#include "support/ProcessorFixture.h"
#include "support/UniqueTemporaryFolder.h"
#include "support/Vst3Host.h"
#include "support/Vst3State.h"
#include "support/Vst3TimedMidi.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/platter/TurntableMidiAdaptor.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <numeric>
#include <utility>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
constexpr double toneHz = 1000.0;

// The bundle fixes its maker folders when it is first used in this process, below the test process's own
// home: a HOME set later never reaches it. The platter's settings therefore go into the product settings of
// that home, and the file is put back as it was afterwards so that later tests load the usual deck.
struct PlatterSettingsScope
{
    PlatterSettingsScope()
        : file(SettingsFile::forProduct("Vantorel")), existed(file.existsAsFile()),
          folder(UniqueTemporaryFolder::create("VantorelPlatter"))
    {
        if (existed)
            file.loadFileAsData(previous);
    }
    ~PlatterSettingsScope()
    {
        if (existed)
            file.replaceWithData(previous.getData(), previous.getSize());
        else
            file.deleteFile();
        folder.deleteRecursively();
    }
    juce::File file;
    bool existed;
    juce::MemoryBlock previous;
    juce::File folder;
};

// 20 s of a quadrature pair (sin left, cos right) at toneHz.
juce::File writeQuadratureClip(const juce::File& folder, double rate)
{
    const auto file = folder.getChildFile("quadrature.wav");
    const int n = static_cast<int>(20.0 * rate);
    juce::AudioBuffer<float> audio(2, n);
    for (int i = 0; i < n; ++i)
    {
        const double phase = juce::MathConstants<double>::twoPi * toneHz * i / rate;
        audio.setSample(0, i, static_cast<float>(0.5 * std::sin(phase)));
        audio.setSample(1, i, static_cast<float>(0.5 * std::cos(phase)));
    }
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release();
    writer->writeFromAudioSampleBuffer(audio, 0, n);
    return file;
}

// The product settings of a user who set the deck's platter up with configure.
void writeSettings(const std::function<void(Turntable&)>& configure)
{
    std::unique_ptr<juce::AudioProcessor> plugin(createPluginFilter());
    auto& processor = dynamic_cast<VantorelProcessor&>(*plugin);
    processor.setRateAndBufferSizeDetails(44100.0, 512);
    processor.prepareToPlay(44100.0, 512);
    // The settings count as loaded once their common part is in; the deck's own follows on the same job,
    // and a deck configured before it would be set back to the stored settings.
    ASSERT_TRUE(pumpMessagesUntil(
        [&processor] { return processor.getSharedData().isSettingsLoaded() && ! processor.isLoadingOrSaving(); },
        30000));
    configure(*processor.getDeck());
    processor.saveSettings();
    processor.releaseResources();
}

void mapTo(MidiParam& p, const juce::MidiMessage& m)
{
    p.clearMap();
    MidiMessageParsed parsed(m, juce::String());
    p.mapMidiCommand(parsed);
}

// One phase of the run: how long it lasts and what the controller sends in each block.
struct Phase
{
    double seconds;
    double expected;
    std::function<void(juce::MidiBuffer&, juce::int64 blockStart, int n)> send;
};

struct Run
{
    std::vector<float> left, right;
    std::vector<size_t> phaseStarts;
    bool silent = true;
};

double mean(const std::vector<double>& v, size_t from, size_t to)
{
    return std::accumulate(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(to), 0.0)
           / static_cast<double>(to - from);
}

// Restores the state with the clip into a new instance, lets it settle at its motor's speed, presses "Play 1"
// until the clip sounds, turns the platter as in the first phase until the deck keeps that phase's speed,
// then runs the phases with the controller's messages at their sample offsets. Empty when the instance could
// not be made.
Run play(const juce::MemoryBlock& state, double rate, int block, const std::vector<Phase>& phases)
{
    Run run;
    juce::String error;
    auto instance = Vst3Host::createInstance(rate, block, error);
    EXPECT_NE(instance, nullptr) << error;
    if (instance == nullptr)
        return run;
    instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    ProcessorFixture fixture(*instance);
    EXPECT_TRUE(fixture.prepare(rate, block));
    for (int wait = 0; wait < 100; ++wait)
    {
        ProcessorFixture::pumpMessages(10);
        fixture.processBlocks(static_cast<int>(0.02 * rate / block));
    }

    Vst3TimedMidi timed(*instance, block, rate);
    EXPECT_TRUE(timed.isValid()) << timed.getError();
    if (! timed.isValid())
        return run;

    // One block with the phase's messages.
    juce::int64 position = 0;
    const auto step = [&](const Phase& phase) {
        auto& buffer = fixture.getBuffer();
        buffer.clear();
        auto& midi = fixture.getMidi();
        midi.clear();
        phase.send(midi, position, block);
        timed.processBlock(buffer, midi, &fixture.getPlayHead());
        fixture.getPlayHead().advance(block);
        position += block;
    };

    // "Play 1" does nothing while the clip still loads on the bundle's threads, which a busy machine makes
    // take seconds: it is let go and pressed again, with the platter turning as in the first phase, until
    // the clip sounds.
    auto* playOne = instance->getParameters()[2];
    const int twoSeconds = static_cast<int>(2.0 * rate / block);
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;
    bool sounding = false;
    const auto pressPlayOne = [&] {
        // Through the wrapper's own blocks, which hand the host's parameter changes over.
        fixture.getMidi().clear();
        playOne->setValue(0.0f);
        fixture.processBlock();
        playOne->setValue(1.0f);
        fixture.processBlock();
    };
    while (! sounding && juce::Time::getMillisecondCounter() < giveUpAt)
    {
        pressPlayOne();
        for (int b = 0; b < twoSeconds && ! sounding; ++b)
        {
            step(phases.front());
            sounding = fixture.getBuffer().getMagnitude(0, 0, block) > 1.0e-3f;
            if (b % 64 == 0)
                ProcessorFixture::pumpMessages(1);
        }
    }

    // The platter's settings reach the bundle on its own load job, which a busy machine makes late: until
    // they are in, the deck hears the controller in its default mode and sensitivity. The platter turns as
    // in the first phase until the deck has held that phase's speed for half a second (both quarters of it
    // within 1 %), so the first phase's speed must differ from the one the defaults give.
    const auto quarter = static_cast<size_t>(0.25 * rate / block) * static_cast<size_t>(block);
    std::vector<float> recentLeft, recentRight;
    double lastSpeed = 0.0;
    const auto heldFirstSpeed = [&] {
        if (recentLeft.size() < 2 * quarter)
            return false;
        const auto from = recentLeft.size() - 2 * quarter;
        const auto speeds = Meters::quadratureSpeed(recentLeft.data() + from, recentRight.data() + from,
                                                    static_cast<int>(2 * quarter), rate, toneHz);
        const auto expected = phases.front().expected;
        const auto half = speeds.size() / 2;
        lastSpeed = mean(speeds, half, speeds.size());
        for (const auto& [begin, end] : { std::pair<size_t, size_t> { 0, half }, { half, speeds.size() } })
            if (std::abs(mean(speeds, begin, end) - expected) > 0.01 * std::abs(expected))
                return false;
        return true;
    };
    bool held = false;
    const auto settingsGiveUpAt = juce::Time::getMillisecondCounter() + 30000;
    while (sounding && ! held && juce::Time::getMillisecondCounter() < settingsGiveUpAt)
    {
        // No faster than the audio's own time: the settings come in wall time, and a clip rendered faster
        // would end before them.
        const auto quarterBegan = juce::Time::getMillisecondCounterHiRes();
        const auto quarterMs = 1000.0 * static_cast<double>(quarter) / rate;
        for (size_t done = 0; done < quarter; done += static_cast<size_t>(block))
        {
            step(phases.front());
            const auto& buffer = fixture.getBuffer();
            recentLeft.insert(recentLeft.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
            recentRight.insert(recentRight.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + block);
            if ((done / static_cast<size_t>(block)) % 64 == 0)
                ProcessorFixture::pumpMessages(1);
        }
        held = heldFirstSpeed();
        // A load job that ends after the clip first sounded may stop it again: it is pressed once more.
        const auto quarterStart = recentLeft.end() - static_cast<long>(quarter);
        if (std::all_of(quarterStart, recentLeft.end(), [](float x) { return std::abs(x) <= 1.0e-3f; }))
        {
            pressPlayOne();
            recentLeft.clear();
            recentRight.clear();
        }
        pumpMessagesUntil([&] { return juce::Time::getMillisecondCounterHiRes() - quarterBegan >= quarterMs; });
        if (recentLeft.size() > 2 * quarter)
        {
            const auto drop = static_cast<long>(recentLeft.size() - 2 * quarter);
            recentLeft.erase(recentLeft.begin(), recentLeft.begin() + drop);
            recentRight.erase(recentRight.begin(), recentRight.begin() + drop);
        }
    }
    EXPECT_TRUE(! sounding || held) << "the deck never held the first phase's speed (it last played at " << lastSpeed
                                    << "): its settings never arrived, or its clip stopped";

    // The phases' messages count from their own start, as a controller's first touch comes there.
    position = 0;
    for (const auto& phase : phases)
    {
        run.phaseStarts.push_back(run.left.size());
        const auto blocks = static_cast<int>(phase.seconds * rate / block);
        for (int b = 0; b < blocks; ++b)
        {
            step(phase);
            const auto& buffer = fixture.getBuffer();
            for (int i = 0; i < block; ++i)
            {
                run.left.push_back(buffer.getSample(0, i));
                run.right.push_back(buffer.getSample(1, i));
                if (std::abs(buffer.getSample(0, i)) > 1.0e-3f)
                    run.silent = false;
            }
            if (b % 64 == 0)
                ProcessorFixture::pumpMessages(1);
        }
    }
    return run;
}

// Settled speeds (the last half second of each phase) and the figures of the last phase's step.
void checkAndReport(const char* name, const Run& run, const std::vector<Phase>& phases, double rate)
{
    const auto speeds = Meters::quadratureSpeed(run.left.data(), run.right.data(), static_cast<int>(run.left.size()),
                                                rate, toneHz);
    const auto msOf = [rate](size_t sample) {
        return static_cast<size_t>(static_cast<double>(sample) * 1000.0 / rate);
    };
    for (size_t p = 0; p < phases.size(); ++p)
    {
        const size_t end = p + 1 < phases.size() ? msOf(run.phaseStarts[p + 1]) : speeds.size();
        const double settled = mean(speeds, end - 500, end);
        EXPECT_NEAR(settled, phases[p].expected, 0.01 * std::abs(phases[p].expected)) << name << ", phase " << p;
    }

    // The step into the last phase: to 90 % of it, and until it stays within 1 % of its target.
    const size_t step = msOf(run.phaseStarts.back());
    const double from = phases[phases.size() - 2].expected, to = phases.back().expected;
    size_t reached90 = step;
    while (reached90 < speeds.size() && std::abs(speeds[reached90] - from) < 0.9 * std::abs(to - from))
        ++reached90;
    size_t settledAt = speeds.size();
    while (settledAt > step && std::abs(speeds[settledAt - 1] - to) <= 0.01 * std::abs(to))
        --settledAt;
    const size_t steadyEnd = step, steadyStart = step - 500;
    const double m = mean(speeds, steadyStart, steadyEnd);
    double variance = 0.0;
    for (size_t i = steadyStart; i < steadyEnd; ++i)
        variance += (speeds[i] - m) * (speeds[i] - m);
    const double jitter = 100.0 * std::sqrt(variance / 500.0) / std::abs(m);
    std::cout << "[ figures  ] " << name << ": 90 % of the step in " << (reached90 - step) << " ms, within 1 % after "
              << (settledAt - step) << " ms, jitter at " << from << ": " << jitter << " %" << std::endl;
}

juce::MemoryBlock stateWithClip(const juce::File& clip)
{
    juce::String error;
    auto source = Vst3Host::createInstance(44100.0, 512, error);
    EXPECT_NE(source, nullptr) << error;
    return source != nullptr ? Vst3State::withPlayerPath(*source, clip.getFullPathName()) : juce::MemoryBlock();
}

constexpr const char* notStartedYet = "the sample player does not start on \"Play 1\"";

} // namespace

TEST(Vst3Platter, TicksScratchTheDeckAtTheirRate)
{
    PlatterSettingsScope settings;
    constexpr double rate = 44100.0;
    constexpr int block = 64;
    writeSettings([](Turntable& deck) {
        deck.getMidiAdaptor().platterMode = TurntableMidiAdaptor::genericVelocity;
        mapTo(deck.param(Turntable::touchParam), juce::MidiMessage::noteOn(1, 60, 1.0f));
        mapTo(deck.param(Turntable::tickForwardParam), juce::MidiMessage::controllerEvent(1, 16, 1));
        mapTo(deck.param(Turntable::tickBackParam), juce::MidiMessage::controllerEvent(1, 16, 127));
        deck.param(Turntable::sensitivityParam).setValue(0.472f);
    });
    const auto clip = writeQuadratureClip(settings.folder, rate);
    ASSERT_TRUE(clip.existsAsFile());

    // Ticks every `interval` host samples (twice as many deck samples): 10 + 250 x 0.472 = 128 of them is 1.0.
    const auto ticks = [](int interval, int value, bool touchFirst) {
        return [=](juce::MidiBuffer& midi, juce::int64 start, int n) {
            if (touchFirst && start == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
            for (juce::int64 t = (start + interval - 1) / interval * interval; t < start + n; t += interval)
                midi.addEvent(juce::MidiMessage::controllerEvent(1, 16, value), static_cast<int>(t - start));
        };
    };
    // Half speed first: without its settings the deck plays at its motor's speed, 1.
    const std::vector<Phase> phases { { 2.0, 0.5, ticks(128, 1, true) },
                                      { 2.0, 1.0, ticks(64, 1, false) },
                                      { 2.0, -1.0, ticks(64, 127, false) },
                                      { 2.0, 1.0, ticks(64, 1, false) },
                                      { 2.0, 128.0 / 116.0, ticks(58, 1, false) } };
    const auto run = play(stateWithClip(clip), rate, block, phases);
    ASSERT_FALSE(run.silent) << notStartedYet;
    checkAndReport("velocity ticks at 44.1 kHz", run, phases, rate);
}

TEST(Vst3Platter, TheT7PlatterScratchesTheDeckFromItsCounters)
{
    PlatterSettingsScope settings;
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    writeSettings([](Turntable& deck) { deck.getMidiAdaptor().platterMode = TurntableMidiAdaptor::herculesT7; });
    const auto clip = writeQuadratureClip(settings.folder, rate);
    ASSERT_TRUE(clip.existsAsFile());

    // Every millisecond the coarse counter steps once in the direction of travel and the fine counter
    // advances 2109 x |v|.
    int coarse = 64, fine = 0;
    const auto platter = [&coarse, &fine](double v) {
        return [&coarse, &fine, v](juce::MidiBuffer& midi, juce::int64 start, int n) {
            constexpr int interval = 48;
            for (juce::int64 t = (start + interval - 1) / interval * interval; t < start + n; t += interval)
            {
                coarse = (coarse + (v < 0.0 ? 127 : 1)) % 128;
                fine = (fine + static_cast<int>(std::lround(2109.0 * std::abs(v)))) % 16383;
                const auto offset = static_cast<int>(t - start);
                midi.addEvent(juce::MidiMessage::controllerEvent(3, 9, coarse), offset);
                midi.addEvent(juce::MidiMessage::pitchWheel(3, fine), offset);
            }
        };
    };
    // Half speed first: without its settings the deck plays at its motor's speed, 1.
    const std::vector<Phase> phases { { 2.0, 0.5, platter(0.5) },
                                      { 2.0, 1.0, platter(1.0) },
                                      { 2.0, -1.0, platter(-1.0) },
                                      { 2.0, 1.0, platter(1.0) },
                                      { 2.0, 1.1, platter(1.1) } };
    const auto run = play(stateWithClip(clip), rate, block, phases);
    ASSERT_FALSE(run.silent) << notStartedYet;
    checkAndReport("T7 platter at 48 kHz", run, phases, rate);
}
