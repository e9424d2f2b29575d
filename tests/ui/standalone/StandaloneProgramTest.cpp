// The stand-alone program's engine and window made in this process on a driven four-input interface: the
// vinyl panel's input pairs, the timecode on the chosen pair driving deck 0 and sampler 0, the device and
// pair kept across a restart, the muted input, the free-running clock and the deck view it lets paint.
#include "support/DrivenProgram.h"
#include "support/ComponentSearch.h"
#include "support/Meters.h"
#include "support/ReviewImages.h"
#include "support/TemporaryMakerFolders.h"
#include "support/Vst3DeckRun.h"

#include "framework/shared/SettingsFile.h"
#include "sampler/player/SamplePlayer.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/timecode/TimecodeCarrier.h"
#include "turntable/vinyl/VinylAdaptor.h"
#include "ui/editor/AudioSettingsLayout.h"
#include "ui/standalone/StandaloneContent.h"
#include "ui/standalone/StandaloneWindow.h"
#include "ui/turntable/TT_LinearWaveDisplay.h"
#include "ui/turntable/VL_VinylControlPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
constexpr double rate = 44100.0;
constexpr double toneHz = 1000.0;
constexpr int pinky = static_cast<int>(TimecodeReader::msPinky);

// A record as a turntable plays it: -6 dBFS, noise 60 dB below it.
TimecodeCarrier recordAt(double speed)
{
    TimecodeCarrier carrier;
    carrier.sampleRate = rate;
    carrier.setSpeed(TimecodeReader::msPinky, speed);
    carrier.noiseRms = carrier.amplitude / std::sqrt(2.0f) * 0.001f;
    return carrier;
}

// Two turntables on the interface: one on inputs 1 and 2, one on inputs 3 and 4.
struct TwoRecords
{
    TimecodeCarrier first, second;
    std::vector<float> left, right;

    DrivenAudioDevice::Input input()
    {
        return [this](int channel, float* data, int n) {
            if (channel == 0 || channel == 2)
            {
                left.resize((size_t) n);
                right.resize((size_t) n);
                (channel == 0 ? first : second).render(left.data(), right.data(), n);
            }
            std::copy_n((channel % 2 == 0 ? left : right).data(), n, data);
        };
    }
};

// Both outputs, block after block.
struct Recording
{
    std::vector<float> left, right;

    DrivenAudioDevice::Output output()
    {
        return [this](const std::vector<std::vector<float>>& outs) {
            left.insert(left.end(), outs[0].begin(), outs[0].end());
            right.insert(right.end(), outs[1].begin(), outs[1].end());
        };
    }
    // The speed sampler 0's quadrature clip plays at over the last half second.
    double recentSpeed() const
    {
        const auto from = left.size() - (size_t) (0.5 * rate);
        const auto speeds = Meters::quadratureSpeed(left.data() + from, right.data() + from, (int) (0.5 * rate), rate,
                                                    toneHz);
        return speeds.empty() ? 0.0 : std::accumulate(speeds.begin(), speeds.end(), 0.0) / (double) speeds.size();
    }
    float peak() const
    {
        float p = 0.0f;
        for (const auto* channel : { &left, &right })
            for (const float v : *channel)
                p = juce::jmax(p, std::abs(v));
        return p;
    }
};

juce::StringArray itemTexts(const juce::ComboBox& box)
{
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add(box.getItemText(i));
    return texts;
}

// Loads the clip into sampler 0 and presses "Play 1" until the outputs sound.
bool startSampler(DrivenProgram& program, const juce::File& clip)
{
    auto* player = program.main()->getSampler(0);
    player->loadAudio(clip);
    juce::AudioProcessorParameter* play = nullptr;
    for (auto* p : program.main()->getParameters())
        if (p->getName(100) == "Play 1")
            play = p;
    if (play == nullptr)
        return false;
    Recording heard;
    return program.run(30.0, [&] {
        play->setValue(1.0f);
        program.run(0.02);
        play->setValue(0.0f);
        heard = {};
        program.run(0.05, {}, {}, heard.output());
        return heard.peak() > 1.0e-2f;
    });
}
} // namespace

class StandaloneProgram : public ::testing::Test
{
protected:
    StandaloneProgram() { resetProperties(); }

    // The program's own settings file, read afresh as a restarted program reads it.
    void resetProperties()
    {
        properties = std::make_unique<juce::PropertiesFile>(folders.getRoot().getChildFile("program.settings"),
                                                            juce::PropertiesFile::Options());
    }

    // The product's settings as the program left them in its file.
    juce::ValueTree storedSettings() const { return SettingsFile::read(SettingsFile::forProduct("Vantorel")); }

    juce::File clip() { return Vst3DeckRun::writeQuadratureClip(folders.getRoot(), rate, toneHz, 30.0); }

    TemporaryMakerFolders folders;
    std::unique_ptr<juce::PropertiesFile> properties;
};

TEST_F(StandaloneProgram, TheChosenPairDrivesTheDeckAndSampler0AndTheDeviceAndPairSurviveARestart)
{
    {
        // A restart only means something when the first run's shared data (and device manager) is gone.
        const juce::SharedResourcePointer<MySharedData> probe;
        ASSERT_EQ(probe.getReferenceCount(), 1) << "another holder keeps the shared data alive";
    }
    {
        DrivenProgram program(*properties);
        ASSERT_NE(program.main(), nullptr);
        ASSERT_NE(program.device(), nullptr);
        EXPECT_EQ(program.device()->getActiveInputChannels().countNumberOfSetBits(), 4);
        ASSERT_TRUE(program.waitForSettings());

        // The user picks a buffer size in the settings panel's selector, which sets the manager.
        auto& manager = program.holder->getDeviceManager();
        auto setup = manager.getAudioDeviceSetup();
        setup.bufferSize = 256;
        ASSERT_TRUE(manager.setAudioDeviceSetup(setup, true).isEmpty());
        ASSERT_EQ(program.device()->getCurrentBufferSizeSamples(), 256);

        auto* panel = new VL_VinylControlPanel(program.main());
        const std::unique_ptr<VL_VinylControlPanel> owned(panel);
        EXPECT_EQ(itemTexts(panel->getPairList()), juce::StringArray({ "In 1 & In 2", "In 3 & In 4" }));
        EXPECT_TRUE(panel->getPairList().isItemEnabled(2));
        panel->getFormatList().setSelectedItemIndex(pinky, juce::sendNotificationSync);
        panel->getPairList().setSelectedItemIndex(1, juce::sendNotificationSync);
        auto& vinyl = program.main()->getDeck()->getVinylAdaptor();
        EXPECT_EQ(vinyl.getChannel(), 2);
        EXPECT_FALSE(program.holder->isInputMuted());

        ASSERT_TRUE(startSampler(program, clip()));
        // Half speed on the chosen pair, a faster record on the other one.
        TwoRecords records { recordAt(1.3), recordAt(0.5), {}, {} };
        Recording heard;
        program.run(3.0, {}, records.input(), heard.output());
        EXPECT_NEAR(program.main()->getDeck()->getLastSpeed(), 0.5f, 0.01f);
        EXPECT_NEAR(heard.recentSpeed(), 0.5, 0.02);

        // Backwards for a second: the clip, some 1.5 s in, does not reach its start.
        records.second.setSpeed(TimecodeReader::msPinky, -1.0);
        heard = {};
        program.run(1.0, {}, records.input(), heard.output());
        EXPECT_NEAR(program.main()->getDeck()->getLastSpeed(), -1.0f, 0.01f);
        EXPECT_NEAR(heard.recentSpeed(), -1.0, 0.03);
        program.holder->savePluginState();
    }
    properties->saveIfNeeded();
    resetProperties();

    const juce::SharedResourcePointer<MySharedData> restarted;
    ASSERT_EQ(restarted.getReferenceCount(), 1) << "the first run's shared data outlived its program";
    EXPECT_TRUE(storedSettings()[MySharedData::audioDeviceId].toString().contains("audioDeviceBufferSize=\"256\""));

    DrivenProgram again(*properties);
    EXPECT_TRUE(again.holder->openedStoredDevice());
    ASSERT_NE(again.device(), nullptr);
    EXPECT_EQ(again.device()->getName(), DrivenAudioDevice::deviceName);
    EXPECT_EQ(again.device()->getCurrentBufferSizeSamples(), 256);
    ASSERT_TRUE(again.waitForSettings());
    EXPECT_EQ(again.main()->getDeck()->getVinylAdaptor().getChannel(), 2);
    EXPECT_EQ(again.main()->getVinylChansIndex(0), 1);
    EXPECT_EQ(static_cast<int>(again.main()->getVinylControlType(0)), pinky);
    EXPECT_FALSE(again.holder->isInputMuted());

    // And the timecode on inputs 3 and 4 still reaches the deck.
    TwoRecords records { recordAt(1.3), recordAt(0.5), {}, {} };
    again.run(2.0, {}, records.input());
    EXPECT_NEAR(again.main()->getDeck()->getLastSpeed(), 0.5f, 0.01f);
}

TEST_F(StandaloneProgram, TheInputIsMutedUntilVinylIsSetUpAndNeverReachesTheOutputs)
{
    DrivenProgram program(*properties);
    ASSERT_TRUE(program.waitForSettings());
    EXPECT_TRUE(program.holder->isInputMuted());

    // Vinyl control switched on behind the panel's back: the deck hears a silent record, not the one
    // playing backwards on its input.
    auto* main = program.main();
    main->setVinylControl(0, TimecodeReader::msPinky);
    main->getDeck()->getVinylAdaptor().setType(TimecodeReader::msPinky);
    TwoRecords records { recordAt(-1.0), recordAt(-1.0), {}, {} };
    program.run(1.5, {}, records.input());
    EXPECT_GT(main->getDeck()->getLastSpeed(), 0.0f);

    {
        VL_VinylControlPanel panel(main);
        // A pair chosen while the format is "none" (or a refresh refilling the list) is no set-up.
        panel.getFormatList().setSelectedItemIndex(0, juce::sendNotificationSync);
        panel.getPairList().setSelectedItemIndex(0, juce::sendNotificationSync);
        EXPECT_TRUE(program.holder->isInputMuted());
        panel.getFormatList().setSelectedItemIndex(pinky, juce::sendNotificationSync);
        EXPECT_FALSE(program.holder->isInputMuted());
    }

    // The record now drives the deck; nothing of it reaches the outputs (no sampler plays).
    Recording heard;
    program.run(2.0, {}, records.input(), heard.output());
    EXPECT_NEAR(main->getDeck()->getLastSpeed(), -1.0f, 0.01f);
    EXPECT_LT(heard.peak(), 1.0e-4f);
    EXPECT_EQ(storedSettings()[StandaloneHolder::muteInputId], juce::var(false));

    // The settings panel's feedback-loop switch mutes it again.
    AudioSettingsLayout settings(&program.holder->getDeviceManager());
    ASSERT_NE(settings.getMuteButton(), nullptr);
    settings.getMuteButton()->triggerClick();
    ASSERT_TRUE(program.run(5.0, [&] { return program.holder->isInputMuted(); }));
    EXPECT_EQ(storedSettings()[StandaloneHolder::muteInputId], juce::var(true));
}

TEST_F(StandaloneProgram, TheClockRunsAtTheStoredTempoAndBarAndKeepsTheTempoTheUserSets)
{
    struct Case
    {
        juce::var tempo, signature;
        double expectedBpm;
        int numerator, denominator;
    };
    const Case cases[] = {
        { {}, {}, 120.0, 4, 4 },
        { 96.5, "3/4", 96.5, 3, 4 },
        { 7.0, "7/8", 120.0, 7, 8 },    // slower than the metronome shows
        { "fast", "6/5", 120.0, 4, 4 }, // no number; no power of two
        { 1.0e300, " 12/16", 120.0, 12, 16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tempo.toString() + " " + c.signature.toString());
        juce::ValueTree settings("Vantorel");
        if (! c.tempo.isVoid())
            settings.setProperty(StandaloneHolder::tempoId, c.tempo, nullptr);
        if (! c.signature.isVoid())
            settings.setProperty(StandaloneHolder::timeSignatureId, c.signature, nullptr);
        ASSERT_TRUE(SettingsFile::write(settings, SettingsFile::forProduct("Vantorel")));

        DrivenProgram program(*properties);
        auto& clock = program.main()->getSharedData().getPlayHead();
        const auto position = clock.getPosition();
        ASSERT_TRUE(position.hasValue());
        EXPECT_TRUE(position->getIsPlaying());
        EXPECT_EQ(*position->getBpm(), c.expectedBpm);
        EXPECT_EQ(position->getTimeSignature()->numerator, c.numerator);
        EXPECT_EQ(position->getTimeSignature()->denominator, c.denominator);
        EXPECT_EQ(program.main()->getPlayHead(), &clock);
        EXPECT_EQ(program.main()->getDeck()->getPlayHead(), &clock);

        // The toolbar's metronome sets the clock; the program keeps the tempo for the next run.
        ASSERT_TRUE(program.waitForSettings());
        clock.setBpm(133.0f);
        program.close();
        EXPECT_EQ(static_cast<double>(storedSettings()[StandaloneHolder::tempoId]), 133.0);
    }
}

TEST_F(StandaloneProgram, TheWindowShowsTheDecksWaveformAsTheClockRunsAndTheBannerWhileMuted)
{
    StandaloneWindow window("Vantorel", properties.get(), DrivenProgram::addDrivenDevice);
    auto* content = window.getContent();
    ASSERT_NE(content, nullptr);
    auto* editor = content->getEditor();
    ASSERT_NE(editor, nullptr);
    auto* view = findIn<TT_LinearWaveDisplay>(*editor);
    ASSERT_NE(view, nullptr);
    DrivenProgram program(window.getHolder());
    ASSERT_TRUE(program.waitForSettings());

    // A new user's input is muted: the banner sits above the editor.
    EXPECT_TRUE(content->getBanner().isVisible());
    EXPECT_EQ(content->getHeight(), editor->getHeight() + MutedInputBanner::height);
    EXPECT_EQ(editor->getY(), MutedInputBanner::height);

    ASSERT_TRUE(startSampler(program, clip()));
    auto& clock = program.main()->getSharedData().getPlayHead();
    const double before = clock.getPosition()->getPpqPosition().orFallback(-1.0);
    program.run(1.0);
    const double after = clock.getPosition()->getPpqPosition().orFallback(-1.0);
    // 120 bpm: two beats in the second of audio just run.
    EXPECT_NEAR(after - before, 2.0, 0.05);

    juce::Image image(juce::Image::ARGB, view->getWidth(), view->getHeight(), true);
    {
        juce::Graphics g(image);
        view->paintEntireComponent(g, false);
    }
    int message = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            message += image.getPixelAt(x, y) == juce::Colours::orangered ? 1 : 0;
    EXPECT_EQ(message, 0) << "the deck view shows the no-play-head message";
    const auto& overview = program.main()->getDeck()->getOverview();
    EXPECT_TRUE(std::any_of(overview.begin(), overview.end(), [](float v) { return v > 0.01f; }))
        << "the deck view has no envelope of the playing clip";
    ReviewImages::write(image, "StandaloneProgram_DeckView");

    // Vinyl set up: the banner goes and the window closes up around the editor.
    program.holder->vinylInputChosen();
    ASSERT_TRUE(program.run(5.0, [&] { return ! content->getBanner().isVisible(); }));
    EXPECT_EQ(content->getHeight(), editor->getHeight());
    EXPECT_EQ(editor->getY(), 0);
}
