// The chance gate's own panel in slot 0's window of the product's master chain: the steps a user draws
// there are the pattern the bundle plays after the state is restored.
#include "support/ComponentSearch.h"
#include "support/PeerMouse.h"
#include "support/GateRestarts.h"
#include "support/Vst3SlotRun.h"

#include "effects/glitch/GaterProcessor.h"
#include "ui/effects/repeat/GaterMachineUI.h"
#include "ui/plugins/PluginWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 64;
constexpr int sixteenth = 6000; // host samples at 120 bpm
constexpr float level = 0.1f;
constexpr float attackMs = 20.0f;
constexpr long attackSamples = (long) ((double) attackMs * rate / 1000.0);

std::vector<long> restarts(const std::vector<float>& y) { return gateRestarts(y, attackSamples); }

// An attack of a closed gate: the first sample above the closed level (-80 dB) after a stretch at it. From
// there the node's smoothing lifts the level all through the sixteenth, so no peak marks it.
std::vector<long> openings(const std::vector<float>& y)
{
    const float closed = *std::min_element(y.begin(), y.end());
    std::vector<long> found;
    long quiet = 0;
    for (size_t n = 0; n < y.size(); ++n)
    {
        if (y[n] <= closed * 1.01f)
        {
            ++quiet;
            continue;
        }
        if (quiet >= 2000)
            found.push_back((long) n);
        quiet = 0;
    }
    return found;
}

// Every attack: the openings, and the restarts but for the false peak that ends each opening's long rise.
std::vector<long> attacks(const std::vector<float>& y)
{
    auto found = openings(y);
    const auto opened = found;
    for (const auto r : restarts(y))
        if (std::none_of(opened.begin(), opened.end(), [r](long o) { return r >= o && r < o + sixteenth; }))
            found.push_back(r);
    std::sort(found.begin(), found.end());
    return found;
}
} // namespace

TEST(ChanceGateEditorInSlot, StepsDrawnInTheWindowAreThePatternTheBundlePlays)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";

    int windowsOpened = 0, panelsFound = 0, patternsDrawn = 0;
    const auto configure = [&](InternalPlugin& effect) {
        auto& gate = dynamic_cast<GaterProcessor&>(effect);
        gate.getMidiParam(GaterProcessor::attackIndex)->setParamValue(attackMs);
        auto* window = PluginWindow::getWindowFor(&effect, false);
        if (window == nullptr)
            return;
        ++windowsOpened;
        PeerMouse::pump(50);
        if (auto* panel = findIn<GaterMachineUI>(*window))
        {
            ++panelsFound;
            auto& view = panel->getSequenceView();
            const float column = (float) view.getWidth() / 16.0f;
            // Up past the top for the first half of the bar, down past the bottom for the second.
            for (int i = 0; i < 16; ++i)
            {
                const auto x = (int) (column * ((float) i + 0.5f));
                const auto from = window->getLocalPoint(&view, juce::Point<int>(x, view.getHeight() / 2));
                const auto to = from.translated(0, i < 8 ? -view.getHeight() : view.getHeight());
                PeerMouse::press(*window, from);
                PeerMouse::dragTo(*window, from + (to - from) / 2);
                PeerMouse::dragTo(*window, to);
                PeerMouse::release(*window, to);
            }
            PeerMouse::pump(20);
            bool drawn = true;
            for (int i = 0; i < 16; ++i)
                drawn = drawn && gate.getSequencer().getProbability(i) == (i < 8 ? 1.0f : 0.0f);
            patternsDrawn += drawn ? 1 : 0;
        }
        PluginWindow::closeCurrentlyOpenWindowsFor(&effect);
        PeerMouse::pump(20);
    };

    const auto clip = Vst3SlotRun::clipFile("gate-editor-level.wav", rate, 20.0, [](juce::AudioBuffer<float>& b) {
        for (int c = 0; c < b.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill(b.getWritePointer(c), level, b.getNumSamples());
    });
    auto playing = Vst3SlotRun::startWithEffect(GaterProcessor::typeNumber, configure, clip, rate, blockSize);
    ASSERT_GT(windowsOpened, 0);
    EXPECT_EQ(panelsFound, windowsOpened) << "the slot's window holds the gate's panel";
    EXPECT_EQ(patternsDrawn, windowsOpened) << "the drags set steps 0-7 to 1 and 8-15 to 0";
    ASSERT_NE(playing.fixture, nullptr);
    auto& fixture = *playing.fixture;

    // The state loads on the bundle's threads; the measurement starts once the gate is seen at work.
    Vst3SlotRun::run(fixture, (int) (1.5 * rate / blockSize), {});
    for (int wait = 0; wait < 40 && restarts(Vst3SlotRun::run(fixture, (int) (0.5 * rate / blockSize), {})).size() < 3;
         ++wait)
    {}

    const auto first = fixture.getPlayHead().timeInSamples;
    const auto y = Vst3SlotRun::run(fixture, (int) (4.0 * rate / blockSize), {});
    const auto onsets = attacks(y);
    ASSERT_FALSE(openings(y).empty()) << "the gate closes in the second half and opens again";

    // Each onset lies in the first host block inside its sixteenth (behind it by the master's constant
    // oversampling delay), and only the first eight sixteenths of a bar have one.
    std::set<long> sixteenthsHeard;
    for (const auto onset : onsets)
    {
        const auto at = first + onset;
        const auto grid = at / sixteenth * sixteenth;
        const auto blockStart = (grid + blockSize - 1) / blockSize * blockSize;
        EXPECT_GE(at - blockStart, 0);
        EXPECT_LT(at - blockStart, blockSize) << "more than one host block after sixteenth " << grid / sixteenth;
        const long step = (long) ((grid / sixteenth) % 16);
        EXPECT_LT(step, 8) << "an attack in the second half of the bar, at " << at;
        sixteenthsHeard.insert(grid / sixteenth);
    }
    // Four seconds are two bars: sixteen attacking sixteenths, less at most one cut at each end.
    EXPECT_GE(sixteenthsHeard.size(), 14u);
}
