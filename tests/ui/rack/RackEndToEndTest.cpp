// The rack of sampler 0's chain in a window of the real processor: a built-in loaded from a panel's selector
// and driven by its slider and switch is heard on what the sampler plays, and the state saved from it plays
// the same in the built bundle.
#include <gtest/gtest.h>

#include "sampler/player/SamplePlayer.h"
#include "support/InProcessPlayer.h"
#include "support/Meters.h"
#include "support/PeerMouse.h"
#include "support/Signals.h"
#include "support/Vst3SlotRun.h"
#include "turntable/VantorelProcessor.h"
#include "ui/rack/EffectsRack.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <cmath>
#include <numeric>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr float toneAmplitude = 0.25f; // -12 dBFS

juce::File toneFile()
{
    return Vst3SlotRun::clipFile("rack-tone-1k.wav", rate, 30.0,
                                 [](juce::AudioBuffer<float>& b) { Signals::sine(b, 1000.0, rate, toneAmplitude); });
}

} // namespace

TEST(RackEndToEnd, AGainLoadedFromTheRackIsHeardAndSavedWithTheSamplersChain)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    const RefreshReadiness::ScopedForce ready;

    const auto clip = toneFile();
    InProcessPlayer run(clip, rate, blockSize);
    ASSERT_NE(run.main, nullptr);
    auto* player = run.player;
    auto& fixture = *run.fixture;
    auto levelNow = [&] {
        Vst3SlotRun::run(fixture, 20, {});
        return Meters::peakDb(Vst3SlotRun::run(fixture, 20, {}), 0);
    };
    EXPECT_NEAR(levelNow(), -12.0, 0.5);

    auto* chain = player->getEffectsHost();
    juce::Component window;
    window.setBounds(100, 100, 400, 200);
    EffectsRack rack(chain);
    window.addAndMakeVisible(rack);
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    auto* panel = rack.getPanel(0);
    auto slot = chain->getPluginRef(0);

    int gainId = 0;
    const auto menu = panel->getSelector().buildMenu();
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().text == "Gain")
            gainId = it.getItem().itemID;
    ASSERT_NE(gainId, 0);
    EffectSelector::menuCallback(gainId, slot.get());
    for (int wait = 0; wait < 100 && ! slot->isLoaded(); ++wait)
        PeerMouse::pump(10);
    ASSERT_TRUE(slot->isLoaded());
    PeerMouse::pump(30);
    auto* gain = dynamic_cast<InternalPlugin*>(slot->getEffect()->getInstance());
    ASSERT_NE(gain, nullptr);
    // From 0 dB, so that the drag below is heard.
    gain->getMidiParam(0)->setParamValue(0.0f);
    EXPECT_NEAR(levelNow(), -12.0, 0.5);

    // The first slider, dragged all the way down, silences the tone.
    auto* slider = panel->getSlider(0);
    ASSERT_NE(slider, nullptr);
    const auto centre = window.getLocalPoint(slider, slider->getLocalBounds().getCentre());
    PeerMouse::press(window, centre);
    for (int step = 1; step <= 10; ++step)
        PeerMouse::dragTo(window, centre + juce::Point<int>(0, 60 * step));
    PeerMouse::release(window, centre + juce::Point<int>(0, 600));
    PeerMouse::pump(30);
    EXPECT_LE(gain->getMidiParam(0)->getParamValue(), -99.0f);
    EXPECT_LT(levelNow(), -90.0);

    // The switch off takes the effect out: the tone is back.
    auto& enable = panel->getEnableButton();
    PeerMouse::click(window, window.getLocalPoint(&enable, enable.getLocalBounds().getCentre()));
    PeerMouse::pump(30);
    EXPECT_EQ(slot->getEffect()->getEnabledParam().getParamValue(), 0.0f);
    EXPECT_NEAR(levelNow(), -12.0, 0.5);

    // Saved on again at -12 dB, the bundle plays the tone 12 dB below the same state with the slot empty.
    PeerMouse::click(window, window.getLocalPoint(&enable, enable.getLocalBounds().getCentre()));
    gain->getMidiParam(0)->setParamValue(-12.0f);
    PeerMouse::pump(30);
    juce::MemoryBlock withGain, empty;
    withGain = run.savedState();
    slot->removePlugin();
    for (int wait = 0; wait < 100 && slot->isLoaded(); ++wait)
        PeerMouse::pump(10);
    empty = run.savedState();
    window.removeChildComponent(&rack);

    const double reference = Vst3SlotRun::playingLevelDb(empty, rate, blockSize);
    EXPECT_NEAR(Vst3SlotRun::playingLevelDb(withGain, rate, blockSize, reference - 12.0) - reference, -12.0, 0.5);
}
