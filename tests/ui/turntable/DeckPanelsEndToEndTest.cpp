// The deck panels on the real processor: a held loop-roll cell repeats what the deck plays, and the crossfader
// curve dragged on its graph is kept in the product settings, where an instance of the built bundle finds it.
#include <gtest/gtest.h>

#include "sampler/player/SamplePlayer.h"
#include "support/InProcessPlayer.h"
#include "support/Meters.h"
#include "support/PeerMouse.h"
#include "support/Signals.h"
#include "support/Vst3SlotRun.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/deck/TurntableManager.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"
#include "ui/turntable/CrossfaderCurveGraph.h"
#include "ui/turntable/LoopRoller.h"

#include <cmath>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr int halfSecond = 22050;

juce::File sweepFile()
{
    // Long enough that the player is still inside it however long the start takes on a busy machine.
    return Vst3SlotRun::clipFile("panels-sweep-30s.wav", rate, 30.0,
                                 [](juce::AudioBuffer<float>& b) { Signals::sweep(b, 100.0, 8000.0, rate, 0.25f); });
}

juce::File toneFile()
{
    return Vst3SlotRun::clipFile("panels-tone-1k.wav", rate, 30.0,
                                 [](juce::AudioBuffer<float>& b) { Signals::sine(b, 1000.0, rate, 0.25f); });
}

// The best normalised correlation of y[a ..] with y[b ..] over halfSecond samples, within one block of lag.
double bestCorrelation(const std::vector<float>& y, size_t a, size_t b)
{
    double best = -1.0;
    for (int lag = -blockSize; lag <= blockSize; lag += 2)
    {
        // Only lags whose stretch lies wholly inside y.
        if ((long) b + lag < 0 || (size_t) ((long) b + lag) + (size_t) halfSecond > y.size()
            || a + (size_t) halfSecond > y.size())
            continue;
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = 0; i < (size_t) halfSecond; ++i)
        {
            const double u = y[a + i], v = y[(size_t) ((long) (b + i) + lag)];
            xy += u * v;
            xx += u * u;
            yy += v * v;
        }
        if (xx > 0.0 && yy > 0.0)
            best = juce::jmax(best, xy / std::sqrt(xx * yy));
    }
    return best;
}

juce::AudioProcessorParameter* hostParameter(juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName(100) == name)
            return parameter;
    return nullptr;
}
} // namespace

TEST(DeckPanelsEndToEnd, AHeldQuarterCellRepeatsTheDeckEveryHalfSecondUntilReleased)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    const RefreshReadiness::ScopedForce ready;
    InProcessPlayer run(sweepFile(), rate, blockSize);
    ASSERT_NE(run.main, nullptr);
    auto* main = run.main;
    auto& fixture = *run.fixture;

    auto* deck = main->getTurntableManager().getTurntable(0);
    juce::Component window;
    window.setBounds(50, 50, 350, 200);
    LoopRoller roller(deck);
    window.addAndMakeVisible(roller);
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    PeerMouse::pump(20);

    auto& cells = roller.getTrackLoopControl();
    const float c = TrackLoopControl::cellWidth(cells.getWidth());
    const juce::Point<int> quarterCell((int) (10.0f + 4.5f * c), cells.getHeight() / 2);
    ASSERT_EQ(TrackLoopControl::lengthLabel(cells.getMinLength() * 16.0f), "1/4");
    ASSERT_TRUE(PeerMouse::press(cells, quarterCell));
    EXPECT_EQ(deck->param(Turntable::sliceTriggerParam).getParamValue(), 1.0f);
    EXPECT_FLOAT_EQ(deck->param(Turntable::sliceLengthParam).getParamValue(), 0.25f);

    const auto blocks = (int) std::ceil(2.5 * rate / blockSize);
    // Four whole repeats after the first, and a block to spare for the lag.
    const auto held = Vst3SlotRun::run(fixture, (int) std::ceil(3.0 * rate / blockSize), {});
    ASSERT_GT(Meters::peakDb(held, 0), -30.0);
    // Once the roll runs, each half second repeats the one before; the first still holds the press.
    for (size_t start : { (size_t) halfSecond, (size_t) 2 * halfSecond, (size_t) 3 * halfSecond })
        EXPECT_GE(bestCorrelation(held, start, start + halfSecond), 0.99) << start;

    PeerMouse::release(cells, quarterCell);
    EXPECT_EQ(deck->param(Turntable::sliceTriggerParam).getParamValue(), 0.0f);
    Vst3SlotRun::run(fixture, 20, {});
    const auto released = Vst3SlotRun::run(fixture, blocks, {});
    ASSERT_GT(Meters::peakDb(released, 0), -30.0);
    EXPECT_LT(bestCorrelation(released, halfSecond, 2 * halfSecond), 0.9);
    window.removeFromDesktop();
}

TEST(DeckPanelsEndToEnd, TheDraggedCurveIsKeptInTheSettingsAndHeardInTheBundle)
{
    {
        std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
        auto& manager = dynamic_cast<VantorelProcessor&>(*processor).getTurntableManager();
        // As in a host: the preparation loads the product's settings, which the processor then writes back.
        ProcessorFixture host(*processor);
        ASSERT_TRUE(host.prepare(rate, blockSize));
        host.processBlocks(4);
        ProcessorFixture::pumpMessages(200);
        CrossfaderCurveGraph graph(&manager.getCrossfade(), &manager.getCrossfadeCurve(),
                                   &manager.getCrossfadeOffset());
        graph.setSize(145, 40);
        const juce::Point<float> from(70.0f, 5.0f);
        graph.mouseDown(ToolkitEvents::at(graph, from));
        graph.mouseDrag(ToolkitEvents::at(graph, { 70.0f, 155.0f }, juce::ModifierKeys::leftButtonModifier, from));
        EXPECT_FLOAT_EQ(manager.getCrossfadeCurve().getParamValue(), 3.0f);
        EXPECT_FLOAT_EQ(manager.getCrossfadeOffset().getParamValue(), 0.0f);
    }
    {
        std::unique_ptr<juce::AudioProcessor> later(createPluginFilter());
        auto& main = dynamic_cast<VantorelProcessor&>(*later);
        main.loadSettings();
        auto& manager = main.getTurntableManager();
        EXPECT_FLOAT_EQ(manager.getCrossfadeCurve().getParamValue(), 3.0f) << "read back from \"ttManager\"";
        EXPECT_FLOAT_EQ(manager.getCrossfadeOffset().getParamValue(), 0.0f);
    }

    // The bundle reads the same settings: half way, deck 0's side is down by 0.5^3 of 100 dB.
    juce::String error;
    const auto state = Vst3SlotRun::stateWithEffect(0, {}, toneFile(), error);
    ASSERT_FALSE(state.isEmpty()) << error;
    auto instance = Vst3SlotRun::restore(state, rate, blockSize, error);
    ASSERT_NE(instance, nullptr) << error;
    ProcessorFixture fixture(*instance);
    ASSERT_TRUE(fixture.prepare(rate, blockSize));
    fixture.getPlayHead().bpm = 120.0;
    ASSERT_TRUE(Vst3SlotRun::startPlayer(fixture, *instance));
    auto* crossfade = hostParameter(*instance, "Crossfade");
    ASSERT_NE(crossfade, nullptr);
    auto levelAt = [&](float position) {
        crossfade->setValue(position);
        Vst3SlotRun::run(fixture, 20, {});
        return Meters::meanPowerDb(Vst3SlotRun::run(fixture, 20, {}));
    };
    const double open = levelAt(0.0f);
    const double half = levelAt(0.5f);
    EXPECT_NEAR(open - half, 12.5, 0.3);
}
