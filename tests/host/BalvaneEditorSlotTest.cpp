// "Balvane EQ" in slot 0 of the product's master chain, edited through its own panel in the slot's window:
// a band added there by a double-click is what the bundle plays after the state is restored.
#include "support/ComponentSearch.h"
#include "support/PeerMouse.h"
#include "support/Signals.h"
#include "support/Vst3SlotRun.h"

#include "effects/eq/BalvaneEQAP.h"
#include "ui/effects/dynamics/BalvaneEditor.h"
#include "ui/plugins/PluginWindow.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
} // namespace

TEST(BalvaneEditorInSlot, ABandDoubleClickedOnTheGraphRaisesTheBundlesTone)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";

    const auto clip = Vst3SlotRun::clipFile("balvane-editor-1k.wav", rate, 30.0, [](juce::AudioBuffer<float>& b) {
        Signals::sine(b, 1000.0, rate, 0.0625f);
    });

    // Bands 1 to 4 stay in use, so the click takes band 5, but switched off: the tone reaches the master at
    // -12 dBFS at most, below its limiter.
    const auto quietBands = [](InternalPlugin& effect) {
        auto& eq = dynamic_cast<BalvaneEQAP&>(effect);
        for (int b = 0; b < 4; ++b)
            eq.getBand(b).enabled = false;
    };
    juce::String error;
    const auto before = Vst3SlotRun::stateWithEffect(BalvaneEQAP::typeNumber, quietBands, clip, error);
    ASSERT_GT(before.getSize(), 0u) << error;

    int panelsFound = 0, bandsAdded = 0;
    const auto configure = [&](InternalPlugin& effect) {
        quietBands(effect);
        auto* window = PluginWindow::getWindowFor(&effect, false);
        if (window == nullptr)
            return;
        PeerMouse::pump(50);
        if (auto* panel = findIn<BalvaneEditor>(*window))
        {
            ++panelsFound;
            auto& graph = panel->getGraph();
            auto& eq = dynamic_cast<BalvaneEQAP&>(effect);
            // The graph draws (and sets its level range) once its window has shown: on a slow machine that
            // can take a while. Then the 1 kHz line at +12 dB, wherever the window's scale puts the graph.
            for (const auto start = juce::Time::getMillisecondCounter();
                 ! RefreshReadiness::isReady(graph, true) && juce::Time::getMillisecondCounter() - start < 20000;)
                PeerMouse::pump(20);
            for (int redraw = 0; redraw < 3; ++redraw)
                graph.refreshGraph();
            const juce::Point<float> at(graph.frequencyToPixelX(1000.0f), graph.levelToPixelY(12.0f));
            PeerMouse::doubleClick(*window, window->getLocalPoint(&graph, at).roundToInt());
            PeerMouse::pump(50);
            const auto& band = eq.getBand(4);
            const float hz = eq.getMidiParam(BalvaneEQAP::firstBandParam(4))->getParamValue();
            const float db = eq.getMidiParam(BalvaneEQAP::firstBandParam(4) + 1)->getParamValue();
            bandsAdded += band.set && band.enabled && std::abs(hz - 1000.0f) < 15.0f && std::abs(db - 12.0f) < 0.5f;
        }
        PluginWindow::closeCurrentlyOpenWindowsFor(&effect);
        PeerMouse::pump(20);
    };
    const auto after = Vst3SlotRun::stateWithEffect(BalvaneEQAP::typeNumber, configure, clip, error);
    ASSERT_GT(after.getSize(), 0u) << error;
    EXPECT_EQ(panelsFound, 1) << "the slot's window holds the equaliser's panel";
    EXPECT_EQ(bandsAdded, 1) << "the double-click takes band 5 into use at 1 kHz, +12 dB";

    const double reference = Vst3SlotRun::playingLevelDb(before, rate, blockSize);
    const double boosted = Vst3SlotRun::playingLevelDb(after, rate, blockSize, reference + 12.0);
    EXPECT_NEAR(boosted - reference, 12.0, 0.5);
}
