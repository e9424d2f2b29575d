// Built-in effects in slot 0 of the bundle's master chain, heard on the file that sampler 0 plays and measured
// against the same state with the slot empty.
#include "support/Meters.h"
#include "support/PeerMouse.h"
#include "support/Signals.h"
#include "support/Vst3SlotRun.h"

#include "effects/dynamics/LumetraAP.h"
#include "effects/eq/BalvaneEQAP.h"
#include "effects/modulation/ChorusProcessor.h"
#include "effects/modulation/FlangerProcessor.h"
#include "effects/modulation/TremoloProcessor.h"
#include "effects/utility/GainProcessor.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effects/modulation/TremoloUI.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double toneHz = 1000.0;
constexpr float toneAmplitude = 0.25f; // -12 dBFS
constexpr int window = 480;            // ten periods of the tone
constexpr int period = 48;             // one period of the tone

double dbOf(double gain) { return 20.0 * std::log10(juce::jmax(gain, 1.0e-12)); }

double rms(const std::vector<float>& y, size_t start, size_t n)
{
    double sum = 0.0;
    for (size_t i = start; i < start + n; ++i)
        sum += (double) y[i] * (double) y[i];
    return std::sqrt(sum / (double) n);
}

// Level in dB of each window relative to the input tone.
std::vector<double> windowGains(const std::vector<float>& y)
{
    const double inputRms = (double) toneAmplitude / std::sqrt(2.0);
    std::vector<double> gains;
    for (size_t start = 0; start + window <= y.size(); start += window)
        gains.push_back(dbOf(rms(y, start, window) / inputRms));
    return gains;
}

// What sampler 0 plays: the tone for 30 s, or white noise.
juce::File toneFile(double hz = toneHz, float amplitude = toneAmplitude)
{
    return Vst3SlotRun::clipFile("tone-" + juce::String(hz) + "-" + juce::String(amplitude) + ".wav", rate, 30.0,
                                 [=](juce::AudioBuffer<float>& b) { Signals::sine(b, hz, rate, amplitude); });
}

juce::File noiseFile()
{
    return Vst3SlotRun::clipFile("noise.wav", rate, 30.0,
                                 [](juce::AudioBuffer<float>& b) { Signals::whiteNoise(b, 77, 0.25f); });
}

struct SlotRun
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<ProcessorFixture> fixture;

    explicit SlotRun(int type, const Vst3SlotRun::Configure& configure = {}, const juce::File& clip = toneFile())
    {
        auto playing = Vst3SlotRun::startWithEffect(type, configure, clip, rate, blockSize);
        instance = std::move(playing.instance);
        fixture = std::move(playing.fixture);
    }

    // Runs stretches of chunkBlocks blocks until one shows the effect at work (loaded reads the window
    // gains of the stretch), then the fades that follow a load, and returns the next stretch of output;
    // empty when the effect never shows. The stretches of the start, where the chain is still silent or
    // fading in, are never taken for it.
    std::vector<float> afterLoad(const std::function<bool(const std::vector<double>&)>& loaded, int chunkBlocks,
                                 double seconds)
    {
        const auto blocksFor = [](double s) { return (int) std::ceil(s * rate / blockSize); };
        // The product's input never reaches the chain: the blocks carry silence, the player the signal.
        Vst3SlotRun::run(*fixture, blocksFor(0.2), {});
        for (int attempt = 0; attempt < 40; ++attempt)
            if (loaded(windowGains(Vst3SlotRun::run(*fixture, chunkBlocks, {}))))
            {
                Vst3SlotRun::run(*fixture, blocksFor(0.2), {});
                return Vst3SlotRun::run(*fixture, blocksFor(seconds), {});
            }
        return {};
    }
};

// What the chain does to the tone with slot 0 empty.
double referenceGainDb()
{
    static const double gain = [] {
        SlotRun empty(0);
        if (empty.fixture == nullptr)
            return 0.0;
        Vst3SlotRun::run(*empty.fixture, 40, {});
        // The mean of the windows: until the deck's auto-sync brings it to exactly 1, the motor runs a hair
        // slow, and ten periods of the tone are then not quite whole windows.
        const auto gains = windowGains(Vst3SlotRun::run(*empty.fixture, 40, {}));
        return std::accumulate(gains.begin(), gains.end(), 0.0) / (double) gains.size();
    }();
    return gain;
}

// Depth 50 % at a quarter measure, 120 bpm: the tone's envelope swings between -6 dB and silence every 0.5 s.
void expectHalfDepthTremolo(SlotRun& run, double reference)
{
    const auto y = run.afterLoad(
        [reference](const std::vector<double>& g) { return *std::min_element(g.begin(), g.end()) < reference - 20.0; },
        48, 2.2);
    ASSERT_FALSE(y.empty()) << "the tremolo never took over";

    // The envelope: the tone's peak in each of its periods, relative to the input.
    std::vector<double> envelope;
    for (size_t start = 0; start + period <= y.size(); start += period)
    {
        float peak = 0.0f;
        for (size_t i = start; i < start + period; ++i)
            peak = juce::jmax(peak, std::abs(y[i]));
        envelope.push_back((double) peak / (double) toneAmplitude);
    }
    const double top = *std::max_element(envelope.begin(), envelope.end());
    const double bottom = *std::min_element(envelope.begin(), envelope.end());
    EXPECT_NEAR(dbOf(top) - reference, -6.02, 0.2);
    EXPECT_LT(dbOf(bottom) - reference, -40.0);

    // Its period, from the rising crossings of its middle (one envelope value per millisecond).
    const double middle = 0.5 * (top + bottom);
    std::vector<double> crossings;
    for (size_t k = 1; k < envelope.size(); ++k)
        if (envelope[k - 1] < middle && envelope[k] >= middle)
            crossings.push_back((double) (k - 1) + (middle - envelope[k - 1]) / (envelope[k] - envelope[k - 1]));
    ASSERT_GE(crossings.size(), 3u);
    for (size_t k = 1; k < crossings.size(); ++k)
        EXPECT_NEAR(crossings[k] - crossings[k - 1], 500.0, 2.0) << "milliseconds";
}

} // namespace

TEST(BuiltInEffectInSlot, GainOfMinusSixDecibelsHoldsOnATone)
{
    const double reference = referenceGainDb();
    EXPECT_NEAR(reference, 0.0, 0.5);

    SlotRun run(GainProcessor::typeNumber,
                [](InternalPlugin& effect) { effect.getMidiParam(0)->setParamValue(-6.0f); });
    ASSERT_NE(run.fixture, nullptr);
    const auto y = run.afterLoad([reference](const std::vector<double>& g) { return g.back() < reference - 3.0; }, 8,
                                 1.0);
    ASSERT_FALSE(y.empty()) << "the gain never took over";
    for (double g : windowGains(y))
        ASSERT_NEAR(g - reference, -6.0, 0.05);
}

TEST(BuiltInEffectInSlot, TremoloFollowsTheHostTempo)
{
    const double reference = referenceGainDb();
    SlotRun run(TremoloProcessor::typeNumber, [](InternalPlugin& effect) {
        effect.getMidiParam(TremoloProcessor::depthIndex)->setParamValue(50.0f);
        effect.getMidiParam(TremoloProcessor::freqIndex)->setParamValue(0.25f);
        effect.getMidiParam(TremoloProcessor::mixIndex)->setParamValue(100.0f);
    });
    ASSERT_NE(run.fixture, nullptr);
    expectHalfDepthTremolo(run, reference);
}

TEST(BuiltInEffectInSlot, TremoloSetInItsWindowByDraggingDepthSoundsTheSame)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    const double reference = referenceGainDb();
    bool draggedInPanel = false;
    SlotRun run(TremoloProcessor::typeNumber, [&draggedInPanel](InternalPlugin& effect) {
        effect.getMidiParam(TremoloProcessor::freqIndex)->setParamValue(0.25f);
        effect.getMidiParam(TremoloProcessor::mixIndex)->setParamValue(100.0f);
        std::unique_ptr<juce::AudioProcessorEditor> window(effect.createEditor());
        auto* editor = dynamic_cast<AP_Editor*>(window.get());
        auto* panel = editor != nullptr ? dynamic_cast<TremoloUI*>(editor->layout.getContent()) : nullptr;
        if (panel == nullptr)
            return;
        window->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window->setVisible(true);
        PeerMouse::pump(50);
        auto& depth = panel->getSlider(TremoloProcessor::depthIndex);
        const auto from = depth.getLocalBounds().getCentre().toFloat().translated(0.0f, 30.0f);
        const juce::Point<float> half(10.0f, (float) depth.getHeight() / 2.0f);
        ToolkitEvents::pressAndDrag(depth, from, half);
        depth.mouseUp(ToolkitEvents::at(depth, half, juce::ModifierKeys::leftButtonModifier, from));
        draggedInPanel = std::abs(effect.getMidiParam(TremoloProcessor::depthIndex)->getParamValue() - 50.0f) < 0.01f;
    });
    ASSERT_TRUE(draggedInPanel) << "the tremolo's window holds no TremoloUI whose Depth bar sets 50 %";
    ASSERT_NE(run.fixture, nullptr);
    expectHalfDepthTremolo(run, reference);
}

TEST(BuiltInEffectInSlot, ChorusAtNoDepthAddsTheToneOneInternalSampleLate)
{
    // 0.7 + 0.7 one sample later at the 96 kHz internal rate: |0.7 (1 + e^-jw)| at 1 kHz is +2.92 dB.
    const double reference = referenceGainDb();
    SlotRun run(ChorusProcessor::typeNumber, [](InternalPlugin& effect) {
        effect.getMidiParam(ChorusProcessor::depthIndex)->setParamValue(0.0f);
        effect.getMidiParam(ChorusProcessor::mixIndex)->setParamValue(100.0f);
    });
    ASSERT_NE(run.fixture, nullptr);
    const auto y = run.afterLoad([reference](const std::vector<double>& g) { return g.back() > reference + 2.0; }, 8,
                                 0.5);
    ASSERT_FALSE(y.empty()) << "the chorus never took over";
    for (double g : windowGains(y))
        ASSERT_NEAR(g - reference, 2.92, 0.1);
}

TEST(BuiltInEffectInSlot, FlangerPutsItsFirstNotchOnNoiseNearThreeHundredAndTwentyHertz)
{
    // Depth 0.1 ms keeps the delay within 1.5 .. 1.6 ms, so the half-and-half comb's first notch, at
    // 1 / (2 x delay), lies between 312 and 333 Hz.
    SlotRun run(
        FlangerProcessor::typeNumber,
        [](InternalPlugin& effect) {
            effect.getMidiParam(FlangerProcessor::depthIndex)->setParamValue(0.1f);
            effect.getMidiParam(FlangerProcessor::feedbackIndex)->setParamValue(0.0f);
            effect.getMidiParam(FlangerProcessor::spreadIndex)->setParamValue(100.0f);
            effect.getMidiParam(FlangerProcessor::mixIndex)->setParamValue(100.0f);
        },
        noiseFile());
    ASSERT_NE(run.fixture, nullptr);

    constexpr int order = 13, size = 1 << order;
    const double binHz = rate / size;
    const auto notchOf = [&](const std::vector<float>& y) {
        const auto power = Meters::meanPowerSpectrum(y, order);
        int lowest = (int) (150.0 / binHz);
        for (int k = lowest; k < (int) (600.0 / binHz); ++k)
            if (power[(size_t) k] < power[(size_t) lowest])
                lowest = k;
        return lowest;
    };
    // The chain fades in after the load, and on a busy machine the load itself takes seconds: two-second
    // stretches of noise are read until two in a row put the notch in the same place.
    const int stretch = (int) (2.0 * rate / blockSize);
    int lowest = notchOf(Vst3SlotRun::run(*run.fixture, stretch, {}));
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        const int next = notchOf(Vst3SlotRun::run(*run.fixture, stretch, {}));
        const bool agree = std::abs(next - lowest) <= 1;
        lowest = next;
        if (agree)
            break;
    }
    EXPECT_GE(lowest * binHz, 310.0);
    EXPECT_LE(lowest * binHz, 335.0);
}

TEST(BuiltInEffectInSlot, BalvaneBellAtOneKilohertzRaisesItsToneAndLeavesTheBass)
{
    // One bell at 1 kHz whose boost is +12 dB: a -24 dBFS tone there rises by 12 dB, 100 Hz stays.
    const auto configure = [](InternalPlugin& effect) {
        auto& eq = dynamic_cast<BalvaneEQAP&>(effect);
        for (int b = 0; b < eq.getNumBands(); ++b)
            eq.getBand(b).set = eq.getBand(b).enabled = b == 0;
        eq.refreshBandParams(0);
        eq.getMidiParam(BalvaneEQAP::firstBandParam(0))->setParamValue(1000.0f);
        eq.getMidiParam(BalvaneEQAP::firstBandParam(0) + 1)->setParamValue(12.0f);
    };
    for (const auto& [hz, expectedDb] : { std::pair { 1000.0, 12.0 }, std::pair { 100.0, 0.0 } })
    {
        SCOPED_TRACE(hz);
        SlotRun empty(0, {}, toneFile(hz, 0.063f));
        ASSERT_NE(empty.fixture, nullptr);
        Vst3SlotRun::run(*empty.fixture, 40, {});
        const auto reference = windowGains(Vst3SlotRun::run(*empty.fixture, 40, {}));

        SlotRun run(BalvaneEQAP::typeNumber, configure, toneFile(hz, 0.063f));
        ASSERT_NE(run.fixture, nullptr);
        Vst3SlotRun::run(*run.fixture, 100, {});
        const auto gains = windowGains(Vst3SlotRun::run(*run.fixture, 40, {}));
        EXPECT_NEAR(gains[gains.size() / 2] - reference[reference.size() / 2], expectedDb, 0.5);
    }
}

TEST(BuiltInEffectInSlot, LumetraRaisesAQuietTone)
{
    // No menu offers it: a saved slot brings it back by its type number alone.
    SlotRun run(LumetraAP::typeNumber, {}, toneFile(toneHz, 0.01f));
    ASSERT_NE(run.fixture, nullptr);
    SlotRun empty(0, {}, toneFile(toneHz, 0.01f));
    ASSERT_NE(empty.fixture, nullptr);
    Vst3SlotRun::run(*empty.fixture, 40, {});
    const auto reference = windowGains(Vst3SlotRun::run(*empty.fixture, 40, {}));

    Vst3SlotRun::run(*run.fixture, 100, {});
    const auto gains = windowGains(Vst3SlotRun::run(*run.fixture, 40, {}));
    EXPECT_NEAR(gains[gains.size() / 2] - reference[reference.size() / 2], 19.0, 1.5);
}
