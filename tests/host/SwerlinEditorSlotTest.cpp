// The swept filter's own panel in slot 0's window of the product's master chain: what a user sets there is
// what the bundle plays after the state is restored.
#include "support/ComponentSearch.h"
#include "support/Meters.h"
#include "support/PeerMouse.h"
#include "support/SlotToneLevels.h"
#include "support/Vst3SlotRun.h"

#include "effects/dynamics/Swerlin.h"
#include "ui/effects/dynamics/SwerlinUI.h"
#include "ui/plugins/PluginWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double internalRate = 96000.0; // the master oversamples a 48 kHz host twice
constexpr int blockSize = 512;

using SlotToneLevels::Levels;
using SlotToneLevels::Tones;

// Far down in a stop band what remains is the tone's own tail and the chain's noise, which differ from
// stretch to stretch and run to run: two levels both below -60 dB are the same result.
SlotToneLevels::Agree agreeWithin(double tolerance)
{
    return [tolerance](double a, double b) { return std::abs(a - b) < tolerance || (a < -60.0 && b < -60.0); };
}

// A tone's amplitude in the output, read as the strongest of its projections within 0.05 % of its frequency:
// the deck plays a hair off speed until its sync settles, and a 10 kHz tone read at exactly its nominal
// frequency loses a varying part of its level to that.
double toneLevel(const std::vector<float>& y, double hz)
{
    double strongest = 0.0;
    for (int k = -10; k <= 10; ++k)
        strongest = std::max(strongest, Meters::toneAmplitude(y, hz * (1.0 + 5.0e-5 * k), rate, 0.2));
    return strongest;
}

Levels bundleLevels(int type, const Vst3SlotRun::Configure& configure, const Tones& tones, float amplitude)
{
    const auto clip = SlotToneLevels::clip("swerlin-editor", tones, amplitude, internalRate);
    auto playing = Vst3SlotRun::startWithEffect(type, configure, clip, rate, blockSize);
    if (playing.fixture == nullptr)
        return {};
    auto& fixture = *playing.fixture;
    Vst3SlotRun::run(fixture, 100, {});
    const auto measure = [&] {
        const auto y = Vst3SlotRun::run(fixture, 40, {});
        Levels levels;
        for (double hz : tones)
            levels[hz] = Meters::toDb(toneLevel(y, hz) / (double) amplitude);
        return levels;
    };
    return SlotToneLevels::settled(measure, tones, agreeWithin(0.05));
}

// Each run's player settles on its own fraction of a sample, which now and then lifts or lowers a 10 kHz
// tone by up to 0.4 dB, the same with the slot empty or full: the median of five runs is each tone's level.
Levels medianOfRuns(int type, const Vst3SlotRun::Configure& configure, const Tones& tones, float amplitude)
{
    std::map<double, std::vector<double>> runs;
    for (int run = 0; run < 5; ++run)
        for (const auto& [hz, db] : bundleLevels(type, configure, tones, amplitude))
            runs[hz].push_back(db);
    Levels median;
    for (auto& [hz, levels] : runs)
    {
        std::sort(levels.begin(), levels.end());
        median[hz] = levels[levels.size() / 2];
    }
    return median;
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

    // Two tones at -18 dBFS each; the one that passes also tells that the player runs. At Res 2 (the press
    // at 0 dB) the high-pass lifts 10 kHz by 0.3 dB.
    const Tones tones { 200.0, 10000.0 };
    constexpr float amplitude = 0.125f;
    const auto heard = medianOfRuns(SwerlinProcessor::typeNumber, configure, tones, amplitude);
    ASSERT_GT(windowsOpened, 0);
    EXPECT_EQ(panelsFound, windowsOpened) << "the slot's window holds the filter's panel";
    EXPECT_EQ(highPasses, windowsOpened) << "the response box sets HP";
    EXPECT_EQ(cutoffsSet, windowsOpened) << "each press sets Cutoff to the 2 kHz line";
    EXPECT_EQ(PluginWindow::getNumOpenWindows(), 0);

    const auto reference = medianOfRuns(0, {}, tones, amplitude);
    ASSERT_EQ(reference.size(), 2u);
    ASSERT_EQ(heard.size(), 2u);
    // The 10 kHz tone passes with the filter's own 0.3 dB lift. Each of the two medians still carries up to
    // 0.4 dB of its players' spread, the other way from the other's at worst (seen under AddressSanitizer on
    // a busy machine: -0.15 dB), so the lift is checked against both spreads. A filter that cut the tone,
    // or a cutoff far from the press, moves it by many dB.
    constexpr double playerSpreadDb = 0.4;
    EXPECT_NEAR(heard.at(10000.0) - reference.at(10000.0), 0.3, 2.0 * playerSpreadDb);
    EXPECT_LT(heard.at(200.0) - reference.at(200.0), -40.0);
}
