// The details row of the real processor, following sampler 0 in a window: a Gain loaded from the empty effect
// row's menu and turned down is heard on what the sampler plays, the Delete key unloads it, the node panel's
// Mute silences the sampler, and the state saved with the Gain plays the same in the built bundle.
#include <gtest/gtest.h>

#include "sampler/player/SamplePlayer.h"
#include "support/InProcessPlayer.h"
#include "support/Meters.h"
#include "support/PeerMouse.h"
#include "support/Signals.h"
#include "support/Vst3SlotRun.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/TurntableManager.h"
#include "ui/effects/utility/GainUI.h"
#include "ui/rack/EffectRowUI.h"
#include "ui/rack/EffectSelector.h"
#include "ui/rack/PadDetailsRow.h"
#include "ui/sampler/SimpleHolder.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/turntable/AudioNodeUI.h"

#include <cmath>
#include <numeric>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr float toneAmplitude = 0.25f; // -12 dBFS

juce::File toneFile()
{
    return Vst3SlotRun::clipFile("details-tone-1k.wav", rate, 30.0,
                                 [](juce::AudioBuffer<float>& b) { Signals::sine(b, 1000.0, rate, toneAmplitude); });
}

template <typename Condition>
bool waitFor(Condition condition)
{
    for (int wait = 0; wait < 100 && ! condition(); ++wait)
        PeerMouse::pump(10);
    return condition();
}

juce::Point<int> centreIn(juce::Component& window, juce::Component& c)
{
    return window.getLocalPoint(&c, c.getLocalBounds().getCentre());
}
} // namespace

TEST(DetailsRowEndToEnd, AGainInTheFocusedSamplersRowIsHeardUnloadedByDeleteAndSavedAndMuteSilences)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    const RefreshReadiness::ScopedForce ready;

    InProcessPlayer run(toneFile(), rate, blockSize);
    ASSERT_NE(run.main, nullptr);
    auto* main = run.main;
    auto* player = run.player;
    auto& fixture = *run.fixture;
    auto levelNow = [&] {
        Vst3SlotRun::run(fixture, 20, {});
        return Meters::peakDb(Vst3SlotRun::run(fixture, 20, {}), 0);
    };
    EXPECT_NEAR(levelNow(), -12.0, 0.5);

    // The strip on the deck manager's focused item, in a window, with sampler 0 focused.
    auto* chain = player->getEffectsHost();
    auto slot = chain->getPluginRef(0);
    juce::Component window;
    window.setBounds(50, 50, 1100, 185);
    PadDetailsRow strip(&main->getTurntableManager().getFocusedItem());
    window.addAndMakeVisible(strip);
    strip.setBounds(window.getLocalBounds());
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    player->focus();
    ASSERT_TRUE(waitFor([&] { return strip.getRow().getEffectsHost() == chain; }));

    auto& items = strip.getRow().getItems();
    EffectRowUI* row = nullptr;
    AudioNodeUI* node = nullptr;
    for (auto* item : items)
    {
        if (auto* r = dynamic_cast<EffectRowUI*>(item); r != nullptr && r->getSlot() == slot.get())
            row = r;
        if (auto* holder = dynamic_cast<SimpleHolder*>(item))
            if (auto* n = dynamic_cast<AudioNodeUI*>(holder->getChild()))
                node = n;
    }
    ASSERT_NE(row, nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getNode(), &player->getOutputNode());

    // A new row is folded: a click unfolds it, then its load button's menu loads the Gain.
    PeerMouse::click(window, centreIn(window, *row));
    ASSERT_TRUE(waitFor([&] { return row->getWidth() == EffectRowUI::expandedRowWidth; }));
    ASSERT_EQ(strip.getRow().getEffectsHost(), chain); // a press on a panel keeps the strip on its chain
    int gainId = 0;
    const auto menu = row->getEffectMenu();
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().text == "Gain")
            gainId = it.getItem().itemID;
    ASSERT_NE(gainId, 0);
    EffectSelector::menuCallback(gainId, slot.get());
    ASSERT_TRUE(waitFor([&] { return slot->isLoaded(); }));
    // The Gain shows its own panel in the row, one knob in the middle.
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<GainUI*>(row->getEffectPanel()) != nullptr; }));
    auto* knob = &dynamic_cast<GainUI*>(row->getEffectPanel())->getSlider(0);
    ASSERT_NE(knob->getMidiParam(), nullptr);
    EXPECT_EQ(knob->getName(), "Gain");
    knob->getMidiParam()->setParamValue(0.0f);
    const double reference = levelNow();
    knob->getMidiParam()->setParamValue(-12.0f);
    PeerMouse::pump(30);
    EXPECT_NEAR(levelNow() - reference, -12.0, 0.5);
    juce::MemoryBlock withGain, empty;
    withGain = run.savedState();

    // Delete on the focused row unloads it.
    row->grabKeyboardFocus();
    ASSERT_TRUE(row->hasKeyboardFocus(false));
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::deleteKey));
    ASSERT_TRUE(waitFor([&] { return ! slot->isLoaded(); }));
    EXPECT_NEAR(levelNow(), reference, 0.5);
    empty = run.savedState();

    // The node panel's Mute silences the sampler once the node's 100 ms ramp has run.
    auto& mute = node->getMuteButton();
    PeerMouse::click(window, centreIn(window, mute));
    PeerMouse::pump(30);
    EXPECT_EQ(player->getOutputNode().mute.getParamValue(), 1.0f);
    Vst3SlotRun::run(fixture, 20, {});
    EXPECT_LT(Meters::peakDb(Vst3SlotRun::run(fixture, 10, {}), 0), -100.0);
    window.removeChildComponent(&strip);

    const double emptyLevel = Vst3SlotRun::playingLevelDb(empty, rate, blockSize);
    EXPECT_NEAR(Vst3SlotRun::playingLevelDb(withGain, rate, blockSize, emptyLevel - 12.0) - emptyLevel, -12.0, 0.5);
}
