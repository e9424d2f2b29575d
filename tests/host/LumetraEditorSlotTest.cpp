// The Lumetra panel in slot 0's window of the product's master chain: a node dragged there is what the
// bundle plays after the state is restored.
#include "support/ComponentSearch.h"
#include "support/PeerMouse.h"
#include "support/Signals.h"
#include "support/Vst3SlotRun.h"

#include "effects/dynamics/LumetraAP.h"
#include "ui/effects/dynamics/CurveGraph.h"
#include "ui/effects/dynamics/LumetraUI.h"
#include "ui/plugins/PluginWindow.h"

#include <gtest/gtest.h>

namespace
{
// Builds three states holding the same quiet tone, with slot 0 empty, with the default Lumetra and
// with a Lumetra edited by mouse, and compares the levels the bundle plays from them. The edit
// happens in a callback handed to stateWithEffect, which drags the node in the effect's own window
// and saves the resulting scene. Counters and the saved scene carry what the callback saw out to
// the checks after it.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// A 1 kHz sine peaking at -40 dBFS, which the default curve raises by about 19 dB.
juce::File quietTone()
{
    return Vst3SlotRun::clipFile("lumetra-editor-tone-1k.wav", rate, 30.0,
                                 [](juce::AudioBuffer<float>& b) { Signals::sine(b, 1000.0, rate, 0.01f); });
}

// Maps a node's 0 to 1 coordinate to -60 to 0 dB; -40 dB lies at one third.
double nodeDb(float v) { return 60.0 * (double) v - 60.0; }
} // namespace

TEST(LumetraEditorInSlot, TheMiddleNodeDraggedInTheSlotsWindowReachesTheBundle)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";

    int windowsOpened = 0, panelsFound = 0, nodesDragged = 0;
    juce::ValueTree savedBankA;
    // Counts what it finds instead of asserting, so an opened window is closed even when it holds
    // no panel, and the later comparisons hold however often this is called.
    const auto configure = [&](InternalPlugin& effect) {
        auto* window = PluginWindow::getWindowFor(&effect, false);
        if (window == nullptr)
            return;
        ++windowsOpened;
        PeerMouse::pump(50);
        if (auto* panel = findIn<LumetraUI>(*window))
        {
            ++panelsFound;
            auto& curve = panel->getCurve();
            const juce::Point<float> node(curve.get_control_x(1), curve.get_control_y(1));
            const juce::Point<float> target(curve.inputToX(-40.0f), curve.outputToY(-40.0f));
            // The mouse events go to the window, while the node and target are in the curve's own
            // coordinates.
            const auto inWindow = [&](juce::Point<float> p) { return window->getLocalPoint(&curve, p).roundToInt(); };
            PeerMouse::press(*window, inWindow(node));
            // Moves an eighth of the way at a time, so step 8 lands on the target where the button
            // is released.
            for (int step = 1; step <= 8; ++step)
                PeerMouse::dragTo(*window, inWindow(node + (target - node) * (float) step / 8.0f));
            PeerMouse::release(*window, inWindow(target));
            PeerMouse::pump(20);

            auto& lumetra = dynamic_cast<LumetraAP&>(effect);
            const auto moved = lumetra.getCurve(0).getNode(1);
            // A pixel of the curve view is a fraction of a dB there.
            if (std::abs(nodeDb(moved.x) + 40.0) < 1.0 && std::abs(nodeDb(moved.y) + 40.0) < 1.0)
                ++nodesDragged;
            // A fresh tree for each call, so the checks below read the scene of the last edit
            // alone.
            savedBankA = juce::ValueTree("scene");
            lumetra.saveScene(savedBankA);
        }
        PluginWindow::closeCurrentlyOpenWindowsFor(&effect);
        PeerMouse::pump(20);
    };

    juce::String error;
    const auto edited = Vst3SlotRun::stateWithEffect(LumetraAP::typeNumber, configure, quietTone(), error);
    ASSERT_GT(edited.getSize(), 0u) << error;
    ASSERT_GT(windowsOpened, 0);
    EXPECT_EQ(panelsFound, windowsOpened) << "the slot's window holds the Lumetra panel";
    EXPECT_EQ(nodesDragged, windowsOpened) << "the middle node follows the drag to -40 dB out";
    EXPECT_EQ(PluginWindow::getNumOpenWindows(), 0);
    ASSERT_TRUE(savedBankA.isValid());
    const auto middle = savedBankA.getChildWithName("cntl1");
    EXPECT_NEAR((double) middle.getChildWithName("in_dB").getProperty("value"), -40.0, 1.0);
    EXPECT_NEAR((double) middle.getChildWithName("out_dB").getProperty("value"), -40.0, 1.0);

    const auto empty = Vst3SlotRun::stateWithEffect(0, {}, quietTone(), error);
    const auto defaults = Vst3SlotRun::stateWithEffect(LumetraAP::typeNumber, {}, quietTone(), error);
    ASSERT_GT(empty.getSize(), 0u) << error;
    ASSERT_GT(defaults.getSize(), 0u) << error;
    const double reference = Vst3SlotRun::playingLevelDb(empty, rate, blockSize);
    // Levels are taken relative to the empty slot, so whatever the rest of the chain does to the
    // tone cancels out.
    EXPECT_NEAR(Vst3SlotRun::playingLevelDb(defaults, rate, blockSize, reference + 19.0) - reference, 19.0, 1.5);
    // The tone peaks at -40 dB, right on the moved node, whose output is also -40 dB: the gain
    // there is 0 dB instead of the default 19.
    EXPECT_NEAR(Vst3SlotRun::playingLevelDb(edited, rate, blockSize, reference) - reference, 0.0, 1.5);
}
