// Zindora's own panel in slot 0's window of the product's master chain: the "Filter" switch clicked off
// there is what the bundle plays after the state is restored.
#include "support/ComponentSearch.h"
#include "support/PeerMouse.h"
#include "support/SlotToneLevels.h"
#include "support/Vst3SlotRun.h"

#include "effects/distortion/ZindoraProcessor.h"
#include "ui/effects/distortion/ZindoraProcessorUI.h"
#include "ui/plugins/PluginWindow.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;
constexpr double internalRate = 96000.0; // the master oversamples a 48 kHz host twice
constexpr int blockSize = 512;

using SlotToneLevels::Levels;
using SlotToneLevels::Tones;

// Starts the bundle with the effect set up by configure, plays the tones and returns their levels.
// The clip is made at the master's internal rate, while the output is measured at the host's. The
// result is empty when the fixture does not start; the size checks in the test come before at() so
// that a missing tone is never asked for.
Levels bundleLevels(const Vst3SlotRun::Configure& configure, const Tones& tones, float amplitude)
{
    const auto clip = SlotToneLevels::clip("zindora-editor", tones, amplitude, internalRate);
    auto playing = Vst3SlotRun::startWithEffect(ZindoraProcessor::typeNumber, configure, clip, rate, blockSize);
    if (playing.fixture == nullptr)
        return {};
    auto& fixture = *playing.fixture;
    // This first output is thrown away, so that no level is taken from the start of playback.
    Vst3SlotRun::run(fixture, 100, {});
    return SlotToneLevels::settled(
        [&] { return SlotToneLevels::levelsOf(Vst3SlotRun::run(fixture, 50, {}), tones, amplitude, rate); }, tones,
        SlotToneLevels::within(0.1));
}

// Repeats whole runs, each with its own start, so configure can be called several times for one
// result.
Levels agreedLevels(const Vst3SlotRun::Configure& configure, const Tones& tones, float amplitude)
{
    return SlotToneLevels::agreedRuns([&] { return bundleLevels(configure, tones, amplitude); }, tones, 6,
                                      SlotToneLevels::within(0.2));
}
} // namespace

TEST(ZindoraEditorInSlot, FilterClickedOffInTheSlotsWindowLetsSixteenKilohertzThroughTheBundle)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";

    // These are counters, not flags, because configure runs once per start; the checks compare
    // them with each other instead of with 1.
    int windowsOpened = 0, panelsFound = 0, filtersOff = 0;
    const auto configure = [&](InternalPlugin& effect) {
        // In a slot, "Enabled" is the slot's switch, and a new Zindora comes in switched off.
        effect.getEnabledParam().setParamValue(1.0f);
        auto* window = PluginWindow::getWindowFor(&effect, false);
        if (window == nullptr)
            return;
        ++windowsOpened;
        PeerMouse::pump(50);
        if (auto* panel = findIn<ZindoraProcessorUI>(*window))
        {
            ++panelsFound;
            auto& button = panel->getFilterButton();
            // The click is sent to the window, so the button's centre is converted to the window's
            // coordinates first.
            PeerMouse::click(*window, window->getLocalPoint(&button, button.getLocalBounds().getCentre()));
            PeerMouse::pump(20);
            filtersOff += effect.getMidiParam(ZindoraProcessor::filterIndex)->getValue() == 0.0f ? 1 : 0;
        }
        PluginWindow::closeCurrentlyOpenWindowsFor(&effect);
        PeerMouse::pump(20);
    };

    const Tones tones { 1000.0, 16000.0 };
    constexpr float amplitude = 0.125f; // -18 dBFS each
    const auto heard = agreedLevels(configure, tones, amplitude);
    // Without this check the two equalities below would also hold as 0 == 0, with no window ever
    // opened.
    ASSERT_GT(windowsOpened, 0);
    EXPECT_EQ(panelsFound, windowsOpened) << "the slot's window holds Zindora's panel";
    EXPECT_EQ(filtersOff, windowsOpened) << "each click switches Filter off";
    EXPECT_EQ(PluginWindow::getNumOpenWindows(), 0);

    const auto defaults = agreedLevels([](InternalPlugin& effect) { effect.getEnabledParam().setParamValue(1.0f); },
                                       tones, amplitude);
    ASSERT_EQ(heard.size(), 2u);
    ASSERT_EQ(defaults.size(), 2u);
    // Both figures are relative to a run with the filter left alone. As 1 kHz may move by 0.5 at
    // most, the rise at 16 kHz cannot come from a louder output overall.
    EXPECT_GE(heard.at(16000.0) - defaults.at(16000.0), 10.0);
    EXPECT_NEAR(heard.at(1000.0) - defaults.at(1000.0), 0.0, 0.5);
}
