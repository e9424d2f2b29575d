// The main processor's first sample player with a short tone, its pad among the deck's five and its
// transport panel in desktop windows: a press on the pad plays a shot on "Out", the stop button silences
// it, and a cue set on the cue panel survives the processor's state restored into the built VST3 bundle.
#include "sampler/player/SamplePlayer.h"
#include "support/MessagePump.h"
#include "support/Meters.h"
#include "support/PeerMouse.h"
#include "support/ProcessorFixture.h"
#include "support/Signals.h"
#include "support/SineWavFile.h"
#include "support/StateLoading.h"
#include "support/TemporaryMakerFolders.h"
#include "support/Vst3Host.h"
#include "support/Vst3State.h"
#include "turntable/VantorelProcessor.h"
#include "ui/sampler/CueControlUI.h"
#include "ui/sampler/PadsContainer.h"
#include "ui/sampler/SamplePlayerUI.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
} // namespace

// One processor carries the whole sequence, so each step builds on what the last one left: the
// stop press needs a shot still sounding, and the saved state needs the cue set on the panel. An
// ASSERT ends the test where later steps would have nothing to work on.
TEST(SamplerPadsEndToEnd, APadPressPlaysAShotTheStopButtonSilencesItAndANewCueSurvivesTheBundle)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";

    // Declared before the processor, so it is destroyed after it.
    TemporaryMakerFolders folders;
    VantorelProcessor processor;
    ProcessorFixture fixture(processor);
    ASSERT_TRUE(fixture.prepare(rate, blockSize));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    ASSERT_TRUE(waitForStateLoad(processor));
    auto& player = *processor.getSampler(0);
    ASSERT_TRUE(waitForStateLoad(player));

    // The deck the players follow runs at normal speed: in automation mode it takes the host's "Scratch".
    processor.setToUseAutomation(true);
    processor.getMidiParam(1)->setParamValue(1.0f);
    player.loadAudio(writeSineWav(folders.getRoot().getChildFile("tone.wav"), rate, 10.0));
    // Loading finishes while messages are pumped, so both conditions are awaited; a press before
    // then would have no complete clip to play.
    ASSERT_TRUE(pumpMessagesUntil([&] { return player.hasSamples() && ! player.getClip().isLoading(); }, 10000));
    player.setPlayMode(SamplePlayer::OneShot);

    juce::Array<SamplePlayer*> samplers;
    for (int i = 0; i < 5; ++i)
        samplers.add(processor.getSampler(i));
    auto pads = std::make_unique<PadsContainer>(samplers, 1);
    // Both panels work on players the processor owns, so they must be gone before it is.
    auto transport = std::make_unique<SamplePlayerUI>(&player);
    pads->setBounds(100, 100, 300, 78);
    transport->setBounds(100, 300, 300, 180);
    for (juce::Component* c : { (juce::Component*) pads.get(), (juce::Component*) transport.get() })
    {
        c->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        c->setVisible(true);
    }
    ASSERT_TRUE(pumpMessagesUntil([&] { return RefreshReadiness::isReady(*transport); }, 10000));

    // Collects channel 0 across calls until cleared, so each check below covers only the blocks
    // played since the last clear.
    std::vector<float> out;
    auto play = [&](int blocks) {
        fixture.processBlocks(blocks, {}, [&](const juce::AudioBuffer<float>& b, const juce::MidiBuffer&, int) {
            out.insert(out.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
        });
    };

    play(20); // the deck comes up to speed
    out.clear();
    auto& pad = *pads->getPad(0);
    const juce::Point<float> launchPoint { 10.0f, 10.0f };
    pad.mouseDown(ToolkitEvents::at(pad, launchPoint));
    // Three blocks are 1536 samples, about 35 ms or some 35 periods of the 1 kHz tone, all
    // rendered with the button held down.
    play(3);
    pad.mouseUp(ToolkitEvents::at(pad, launchPoint));
    // A peak of -12 dB is an amplitude of about 0.25.
    EXPECT_NEAR(Meters::peakDb(out, 0), -12.0, 0.3);
    EXPECT_NEAR(Meters::dominantFrequency(out, rate).first, 1000.0, 10.0);
    // Emptied after the release, so the next level cannot come from the part played while the pad
    // was held.
    out.clear();
    play(4);
    EXPECT_TRUE(player.isPlaying()) << "a shot plays on after the release";
    EXPECT_NEAR(Meters::peakDb(out, 0), -12.0, 0.3);
    bool darkRed = false;
    auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE(sheet, nullptr);
    // Compares addresses: the button must hand back the style sheet's own icon object, not an
    // equal copy.
    EXPECT_EQ(transport->getLaunchButton().chooseIcon(darkRed), &sheet->playOnIcon);

    auto& stop = transport->getStopButton();
    stop.mouseDown(ToolkitEvents::at(stop, { 10.0f, 10.0f }));
    // 0.05 s is 2205 samples, which divides to 4 whole blocks; the extra one makes 5, or 2560
    // samples (58 ms), so the sound has at least 50 ms to die away before the level is read.
    play((int) (0.05 * rate) / blockSize + 1);
    stop.mouseUp(ToolkitEvents::at(stop, { 10.0f, 10.0f }));
    out.clear();
    play(1);
    EXPECT_LT(Meters::peakDb(out, 0), -100.0);

    // Clear cue 2 on its button, mark 0.8 of the waveform and add the cue there.
    CueControlUI cues(&player);
    cues.setBounds(100, 500, 400, 150);
    cues.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    cues.setVisible(true);
    ASSERT_TRUE(pumpMessagesUntil([&] { return RefreshReadiness::isReady(cues.getWaveform()); }, 10000));
    auto& clear = *cues.getClearButton(2);
    clear.mouseDown(ToolkitEvents::at(clear, { 5.0f, 5.0f }));
    clear.mouseUp(ToolkitEvents::at(clear, { 5.0f, 5.0f }));
    play(2);
    // The result is not checked here because the assertion below fails on a timeout. A negative
    // cue point means the cue is unset.
    pumpMessagesUntil([&] { return player.getCues().getCuePoint(2) < 0.0; }, 2000);
    ASSERT_LT(player.getCues().getCuePoint(2), 0.0f);
    auto& wave = cues.getWaveform();
    wave.mouseDown(ToolkitEvents::at(wave, { 0.8f * (float) wave.getWidth(), 30.0f }));
    // The call takes no cue number; the check below expects the mark in cue 2, the one just
    // cleared.
    wave.addCueAtPos();
    EXPECT_NEAR(player.getCues().getCuePoint(2), 0.8f, 0.002f);
    // This panel is a local object that lives to the end of the test, so it is only taken off the
    // desktop, while the other two are destroyed.
    cues.removeFromDesktop();
    pads.reset();
    transport.reset();

    juce::String error;
    auto bundle = Vst3Host::createInstance(rate, blockSize, error);
    ASSERT_NE(bundle, nullptr) << error;
    const auto state = Vst3State::asHostState(processor, *bundle);
    bundle->setStateInformation(state.getData(), (int) state.getSize());
    // Declared after the bundle it refers to, so it is destroyed first.
    ProcessorFixture hosted(*bundle);
    ASSERT_TRUE(hosted.prepare(rate, blockSize));
    // Stays at -1 if the property never appears, which no valid cue position can match.
    double restored = -1.0;
    pumpMessagesUntil(
        [&] {
            // Each pass runs a block and then reads the bundle's state afresh, since the restored
            // value may not show at once.
            hosted.processBlocks(1);
            const auto v = Vst3State::findProperty(Vst3State::findNode(Vst3State::treeOf(*bundle), "Sampler0"),
                                                   "playPoint2");
            // A missing property is void and would convert to 0, a plausible position, so it is
            // mapped to -1.
            restored = v.isVoid() ? -1.0 : (double) v;
            return std::abs(restored - 0.8) < 0.002;
        },
        10000);
    // Also catches a timeout, reporting the last value read.
    EXPECT_NEAR(restored, 0.8, 0.002);
}
