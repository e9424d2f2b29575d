// The swept filter's own panel in slot 0's window of the product's master chain: what a user sets there is
// what the bundle plays after the state is restored.
#include "support/PeerMouse.h"
#include "support/SlotToneLevels.h"
#include "support/Vst3SlotRun.h"

#include "effects/dynamics/Swerlin.h"
#include "ui/effects/dynamics/SwerlinUI.h"
#include "ui/plugins/PluginWindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr double internalRate = 96000.0; // the master oversamples a 48 kHz host twice
constexpr int blockSize = 512;

using SlotToneLevels::Levels;
using SlotToneLevels::Tones;

template <typename T>
T* findIn(juce::Component& c)
{
    if (auto* found = dynamic_cast<T*>(&c))
        return found;
    for (auto* child : c.getChildren())
        if (auto* found = findIn<T>(*child))
            return found;
    return nullptr;
}

Levels bundleLevels(int type, const Vst3SlotRun::Configure& configure, const Tones& tones, float amplitude)
{
    const auto clip = SlotToneLevels::clip("swerlin-editor", tones, amplitude, internalRate);
    auto playing = Vst3SlotRun::startWithEffect(type, configure, clip, rate, blockSize);
    if (playing.fixture == nullptr)
        return {};
    auto& fixture = *playing.fixture;
    Vst3SlotRun::run(fixture, 100, {});
    return SlotToneLevels::settled(
        [&] { return SlotToneLevels::levelsOf(Vst3SlotRun::run(fixture, 50, {}), tones, amplitude, rate); }, tones,
        SlotToneLevels::within(0.05));
}

// Far down in a stop band what remains is the tone's own tail, which differs from run to run.
Levels agreedLevels(int type, const Vst3SlotRun::Configure& configure, const Tones& tones, float amplitude)
{
    return SlotToneLevels::agreedRuns(
        [&] { return bundleLevels(type, configure, tones, amplitude); }, tones, 6,
        [](double a, double b) { return std::abs(a - b) < 0.1 || (a < -60.0 && b < -60.0); });
}
} // namespace

TEST(SwerlinEditorInSlot, HighPassAndAPressOnTheTwoKilohertzLineReachTheBundle)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";

    int windowsOpened = 0, panelsFound = 0, highPasses = 0, cutoffsSet = 0;
    const auto configure = [&](InternalPlugin& effect) {
        auto* window = PluginWindow::getWindowFor(&effect, false);
        if (window == nullptr)
            return;
        ++windowsOpened;
        PeerMouse::pump(50);
        if (auto* panel = findIn<SwerlinUI>(*window))
        {
            ++panelsFound;
            auto& graph = panel->getGraph();
            auto& box = graph.responseTypeBox;
            for (int i = 0; i < box.getNumItems(); ++i)
                if (box.getItemName(i) == "HP")
                    QV_IconComboBox::myMenuCallback(i + 1, &box);
            auto& s = dynamic_cast<SwerlinProcessor&>(effect);
            highPasses += s.filter.getFilterType() == HP ? 1 : 0;

            graph.refreshGraph();
            const juce::Point<float> at(graph.frequencyToPixelX(2000.0f), graph.levelToPixelY(0.0f));
            PeerMouse::click(*window, window->getLocalPoint(&graph, at).roundToInt());
            PeerMouse::pump(20);
            const float hz = s.getMidiParam(SwerlinProcessor::freqIndex)->getParamValue();
            cutoffsSet += std::abs(hz - 2000.0f) < 30.0f ? 1 : 0;
        }
        PluginWindow::closeCurrentlyOpenWindowsFor(&effect);
        PeerMouse::pump(20);
    };

    // Two tones at -18 dBFS each; the one that passes also tells that the player runs.
    const Tones tones { 200.0, 10000.0 };
    constexpr float amplitude = 0.125f;
    const auto heard = agreedLevels(SwerlinProcessor::typeNumber, configure, tones, amplitude);
    ASSERT_GT(windowsOpened, 0);
    EXPECT_EQ(panelsFound, windowsOpened) << "the slot's window holds the filter's panel";
    EXPECT_EQ(highPasses, windowsOpened);
    EXPECT_EQ(cutoffsSet, windowsOpened) << "each press sets Cutoff to the 2 kHz line";
    EXPECT_EQ(PluginWindow::getNumOpenWindows(), 0);

    const auto reference = agreedLevels(0, {}, tones, amplitude);
    ASSERT_EQ(reference.size(), 2u);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_NEAR(heard.at(10000.0) - reference.at(10000.0), 0.0, 0.5);
    EXPECT_LT(heard.at(200.0) - reference.at(200.0), -40.0);
}
