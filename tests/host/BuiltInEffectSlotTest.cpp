// Built-in effects in slot 0 of the bundle's master chain, measured against the same state with the slot
// empty.
#include "support/Vst3SlotRun.h"

#include "effects/modulation/TremoloProcessor.h"
#include "effects/utility/GainProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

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

struct SlotRun
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<ProcessorFixture> fixture;
    Vst3SlotRun::Fill tone = Vst3SlotRun::sine(toneHz, rate, toneAmplitude);

    explicit SlotRun(int type, const Vst3SlotRun::Configure& configure = {})
    {
        juce::String error;
        const auto state = Vst3SlotRun::stateWithEffect(type, configure, error);
        EXPECT_GT(state.getSize(), 0u) << error;
        instance = Vst3SlotRun::restore(state, rate, blockSize, error);
        EXPECT_NE(instance, nullptr) << error;
        if (instance != nullptr)
        {
            fixture = std::make_unique<ProcessorFixture>(*instance);
            EXPECT_TRUE(fixture->prepare(rate, blockSize));
            fixture->getPlayHead().bpm = 120.0;
        }
    }

    // Runs stretches of chunkBlocks blocks until one shows the effect at work (loaded reads the window
    // gains of the stretch), then the fades that follow a load, and returns the next stretch of output;
    // empty when the effect never shows. The stretches of the start, where the chain is still silent or
    // fading in, are never taken for it.
    std::vector<float> afterLoad(const std::function<bool(const std::vector<double>&)>& loaded, int chunkBlocks,
                                 double seconds)
    {
        const auto blocksFor = [](double s) { return (int) std::ceil(s * rate / blockSize); };
        Vst3SlotRun::run(*fixture, blocksFor(0.2), tone);
        for (int attempt = 0; attempt < 40; ++attempt)
            if (loaded(windowGains(Vst3SlotRun::run(*fixture, chunkBlocks, tone))))
            {
                Vst3SlotRun::run(*fixture, blocksFor(0.2), tone);
                return Vst3SlotRun::run(*fixture, blocksFor(seconds), tone);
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
        Vst3SlotRun::run(*empty.fixture, 40, empty.tone);
        const auto gains = windowGains(Vst3SlotRun::run(*empty.fixture, 40, empty.tone));
        return gains[gains.size() / 2];
    }();
    return gain;
}

// The main processor's input is its deck's timecode carrier, which never reaches the chain: the chain hears
// only what the deck plays (its sample players). Until a player can play the tone, these measurements have
// no signal to measure.
constexpr double silentDb = -200.0;
} // namespace

TEST(BuiltInEffectInSlot, GainOfMinusSixDecibelsHoldsOnATone)
{
    const double reference = referenceGainDb();
    if (reference < silentDb)
        GTEST_SKIP() << "the input tone does not reach the master chain through the deck";
    EXPECT_NEAR(reference, 0.0, 0.5);

    SlotRun run(GainProcessor::typeNumber,
                [](InternalPlugin& effect) { effect.getMidiParam(0)->setParamValue(-6.0f); });
    ASSERT_NE(run.fixture, nullptr);
    const auto y = run.afterLoad([reference](const std::vector<double>& g) { return g.back() < reference - 3.0; }, 8,
                                 1.0);
    ASSERT_FALSE(y.empty()) << "the gain never took over";
    for (double g : windowGains(y))
        ASSERT_NEAR(g - reference, -6.02, 0.05);
}

TEST(BuiltInEffectInSlot, TremoloFollowsTheHostTempo)
{
    const double reference = referenceGainDb();
    if (reference < silentDb)
        GTEST_SKIP() << "the input tone does not reach the master chain through the deck";
    SlotRun run(TremoloProcessor::typeNumber, [](InternalPlugin& effect) {
        effect.getMidiParam(TremoloProcessor::depthIndex)->setParamValue(50.0f);
        effect.getMidiParam(TremoloProcessor::freqIndex)->setParamValue(0.25f);
        effect.getMidiParam(TremoloProcessor::mixIndex)->setParamValue(100.0f);
    });
    ASSERT_NE(run.fixture, nullptr);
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
