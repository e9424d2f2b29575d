// The main processor's deck 0 shown by its deck view in a desktop window while sampler 0 plays a 1 kHz clip
// through it: a press held still stops the record under the finger and the tone comes back once it is let
// go; the control panel's slip button switches "Sync Lock" off, and that survives the processor's state
// restored into the built VST3 bundle.
#include "sampler/player/SamplePlayer.h"
#include "support/InProcessPlayer.h"
#include "support/Meters.h"
#include "support/PeerMouse.h"
#include "support/Signals.h"
#include "support/Vst3Host.h"
#include "support/Vst3SlotRun.h"
#include "support/Vst3State.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/turntable/DeckControl.h"
#include "ui/turntable/TT_LinearWaveDisplay.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr double toneHz = 1000.0;

juce::File toneFile()
{
    return Vst3SlotRun::clipFile("deck-view-tone-1k.wav", rate, 30.0,
                                 [](juce::AudioBuffer<float>& b) { Signals::sine(b, toneHz, rate, 0.25f); });
}

// "Out" (channel 0) over the given audio time, a block at a time with the message loop (and so the
// scratcher's 5 ms timer) pumped for a block's worth of time before each.
std::vector<float> pumpAndPlay(ProcessorFixture& fixture, double seconds)
{
    std::vector<float> out;
    const int blocks = (int) std::ceil(seconds * rate / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        PeerMouse::pump((int) std::lround(1000.0 * blockSize / rate));
        fixture.processBlocks(1, {}, [&](const juce::AudioBuffer<float>& block, const juce::MidiBuffer&, int) {
            out.insert(out.end(), block.getReadPointer(0), block.getReadPointer(0) + block.getNumSamples());
        });
    }
    return out;
}

double toneDb(const std::vector<float>& y) { return Meters::toDb(Meters::toneAmplitude(y, toneHz, rate, 0.02)); }

juce::ValueTree deckNode(juce::AudioPluginInstance& bundle)
{
    return Vst3State::findNode(Vst3State::findNode(Vst3State::treeOf(bundle), "turntableManager"), "Turntable0");
}
} // namespace

TEST(DeckViewEndToEnd, AHeldPressStopsTheRecordAndTheSlipButtonsChoiceSurvivesTheBundle)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    const RefreshReadiness::ScopedForce ready;

    InProcessPlayer run(toneFile(), rate, blockSize);
    ASSERT_NE(run.main, nullptr);
    auto* main = run.main;
    auto* player = run.player;
    auto& fixture = *run.fixture;
    auto* deck = main->getDeck();
    ASSERT_NE(deck, nullptr);
    ASSERT_EQ(player->getLinkedTurntable(), deck);

    TT_LinearWaveDisplay view(deck);
    view.setBounds(100, 100, 1100, 185);
    view.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    view.setVisible(true);
    const double playing = toneDb(pumpAndPlay(fixture, 0.5));
    EXPECT_NEAR(playing, -12.0, 1.0) << "the tone plays at its own level before the press";

    // Clear of the buttons at the lower left: the press lands on the view itself.
    const juce::Point<int> finger(700, 60);
    ASSERT_EQ(view.getComponentAt(finger), &view);
    ASSERT_TRUE(PeerMouse::press(view, finger));
    pumpAndPlay(fixture, 0.1);
    EXPECT_EQ(deck->param(Turntable::touchParam).getParamValue(), 1.0f);
    const double held = toneDb(pumpAndPlay(fixture, 0.05));
    EXPECT_LT(held, playing - 40.0) << "the record stands under the finger";

    ASSERT_TRUE(PeerMouse::release(view, finger));
    PeerMouse::pump(10);
    EXPECT_EQ(deck->param(Turntable::touchParam).getParamValue(), 0.0f);
    const auto after = pumpAndPlay(fixture, 1.0);
    const auto [frequency, binWidth] = Meters::dominantFrequency(after, rate);
    EXPECT_NEAR(frequency, toneHz, 0.01 * toneHz) << "bins of " << binWidth << " Hz";
    EXPECT_NEAR(toneDb(after), playing, 1.0);
    view.removeFromDesktop();

    // The slip button, clicked as a user would in the deck's control panel, takes "Sync Lock" from on to off.
    deck->param(Turntable::syncLockParam).setParamValue(1.0f);
    DeckControl panel(deck);
    panel.setBounds(100, 100, 250, 200);
    panel.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    panel.setVisible(true);
    auto& slip = panel.getSlipButton();
    ASSERT_TRUE(PeerMouse::click(panel, panel.getLocalPoint(&slip, slip.getLocalBounds().getCentre())));
    PeerMouse::pump(30);
    ASSERT_EQ(deck->param(Turntable::syncLockParam).getParamValue(), 0.0f);
    panel.removeFromDesktop();

    juce::String error;
    auto bundle = Vst3Host::createInstance(rate, blockSize, error);
    ASSERT_NE(bundle, nullptr) << error;
    const auto state = Vst3State::asHostState(*run.processor, *bundle);
    bundle->setStateInformation(state.getData(), (int) state.getSize());
    ProcessorFixture hosted(*bundle);
    ASSERT_TRUE(hosted.prepare(rate, blockSize));
    // The state is applied on the bundle's own threads: once its re-saved sampler names the clip, the
    // deck node beside it is the restored one too.
    bool restored = false;
    for (int wait = 0; wait < 500 && ! restored; ++wait)
    {
        hosted.processBlocks(1);
        PeerMouse::pump(10);
        const auto tree = Vst3State::treeOf(*bundle);
        restored = Vst3State::findNode(Vst3State::findNode(tree, "Sampler0"), "samplePlayer")["path"].toString()
                   == toneFile().getFullPathName();
    }
    ASSERT_TRUE(restored);
    const auto syncLock = deckNode(*bundle).getChildWithName("slipMode")["value"];
    ASSERT_FALSE(syncLock.isVoid()) << "the re-saved deck node has no \"Sync Lock\"";
    EXPECT_EQ((double) syncLock, 0.0);
}
