// The compressor's own panel in slot 0's window of the product's master chain: a press on its transfer curve
// is what the bundle plays after the state is restored.
#include "host/CompressorToneRun.h"
#include "support/ComponentSearch.h"
#include "support/PeerMouse.h"
#include "support/Signals.h"
#include "support/Vst3SlotRun.h"

#include "effects/dynamics/Compressor.h"
#include "ui/effects/dynamics/CompressorUI.h"
#include "ui/plugins/PluginWindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
using P = CompressorProcessor;

juce::File toneClip()
{
    // -16 dBFS RMS at 1 kHz.
    const auto amplitude = (float) (std::sqrt(2.0) * std::pow(10.0, -16.0 / 20.0));
    return Vst3SlotRun::clipFile("compressor-editor-tone.wav", rate, 30.0,
                                 [=](juce::AudioBuffer<float>& b) { Signals::sine(b, 1000.0, rate, amplitude); });
}
} // namespace

TEST(CompressorEditorInSlot, APressOnTheCurveInTheSlotsWindowReachesTheBundle)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";

    int windowsOpened = 0, panelsFound = 0, responseViews = 0, curvesSet = 0;
    double expectedDrop = 0.0;
    const auto configure = [&](InternalPlugin& effect) {
        auto& comp = dynamic_cast<P&>(effect);
        // RMS detection, through the detector's equaliser as a new compressor has it.
        comp.getMidiParam(P::usePeakIndex)->setParamValue(0.0f);
        auto* window = PluginWindow::getWindowFor(&effect, false);
        if (window == nullptr)
            return;
        ++windowsOpened;
        PeerMouse::pump(50);
        if (auto* panel = findIn<CompressorUI>(*window))
        {
            ++panelsFound;
            PeerMouse::click(*window, window->getLocalPoint(panel, panel->responseButton.getBounds().getCentre()));
            for (int i = 0; i < 100 && ! panel->transferCurve->isShowing(); ++i)
                PeerMouse::pump(20);
            responseViews += panel->responseButton.getToggleState() && panel->transferCurve->isShowing() ? 1 : 0;

            // Threshold -30 dB at the curve's height, Ratio 0.75 at its width.
            auto& curve = *panel->transferCurve;
            const juce::Point<float> at((0.75f - 0.1f) / 0.9f * (float) curve.getWidth(), curve.get_Y_for_db(-30.0f));
            PeerMouse::click(*window, window->getLocalPoint(&curve, at).roundToInt());
            PeerMouse::pump(20);
            const float threshold = comp.getMidiParam(P::thresholdIndex)->getParamValue();
            const float ratio = comp.getMidiParam(P::ratioIndex)->getParamValue();
            curvesSet += std::abs(threshold + 30.0f) < 0.5f && std::abs(ratio - 0.75f) < 0.005f ? 1 : 0;
        }
        expectedDrop = CompressorToneRun::compressionDb(comp, -16.0);
        PluginWindow::closeCurrentlyOpenWindowsFor(&effect);
        PeerMouse::pump(20);
    };

    juce::String error;
    const auto clip = toneClip();
    const auto state = Vst3SlotRun::stateWithEffect(P::typeNumber, configure, clip, error);
    ASSERT_GT(state.getSize(), 0u) << error;
    ASSERT_GT(windowsOpened, 0);
    EXPECT_EQ(panelsFound, windowsOpened) << "the slot's window holds the compressor's panel";
    EXPECT_EQ(responseViews, windowsOpened) << "\"response\" shows the curve";
    EXPECT_EQ(curvesSet, windowsOpened) << "the press sets Threshold -30 and Ratio 0.75";
    EXPECT_EQ(PluginWindow::getNumOpenWindows(), 0);

    const auto reference = Vst3SlotRun::stateWithEffect(0, {}, clip, error);
    ASSERT_GT(reference.getSize(), 0u) << error;
    const double empty = Vst3SlotRun::playingLevelDb(reference, rate, blockSize, -16.0);
    EXPECT_NEAR(empty, -16.0, 0.5);
    // 14 dB over the threshold, three quarters of which come off (the 12 dB knee lies below this level), and
    // what the detector's equaliser adds: the same drop as the compressor set here makes.
    EXPECT_NEAR(expectedDrop, -10.5, 2.0);
    const double compressed = Vst3SlotRun::playingLevelDb(state, rate, blockSize, empty + expectedDrop);
    EXPECT_NEAR(compressed - empty, expectedDrop, 0.3);
}
