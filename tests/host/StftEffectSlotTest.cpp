// The widener and the vocoder in slot 0 of the bundle's master chain, heard on a tone that sampler 0 plays:
// 48 kHz in host blocks of 512, so both run at the 96 kHz internal rate with N = 1024.
#include "support/Meters.h"
#include "support/Signals.h"
#include "support/Vst3SlotRun.h"

#include "effects/stereo/StereoizerProcessor.h"
#include "effects/vocoder/Vocoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr float toneAmplitude = 0.25f; // -12 dBFS

juce::File toneFile()
{
    return Vst3SlotRun::clipFile("stft-tone-1000.wav", rate, 30.0,
                                 [](juce::AudioBuffer<float>& b) { Signals::sine(b, 1000.0, rate, toneAmplitude); });
}

double amplitudeDb(const std::vector<float>& y, double hz)
{
    return Meters::toDb(Meters::toneAmplitude(y, hz, rate, 0.1) / (double) toneAmplitude);
}

// The output of the slot with the effect once it shows at work (loaded reads a stretch of output), after
// the fades that follow its load; empty when it never shows.
std::vector<float> outputOnceLoaded(int type, const Vst3SlotRun::Configure& configure,
                                    const std::function<bool(const std::vector<float>&)>& loaded, double seconds)
{
    auto playing = Vst3SlotRun::startWithEffect(type, configure, toneFile(), rate, blockSize);
    if (playing.fixture == nullptr)
        return {};
    auto& fixture = *playing.fixture;
    const auto blocksFor = [](double s) { return (int) std::ceil(s * rate / blockSize); };
    Vst3SlotRun::run(fixture, blocksFor(0.2), {});
    for (int attempt = 0; attempt < 40; ++attempt)
        if (loaded(Vst3SlotRun::run(fixture, 16, {})))
        {
            Vst3SlotRun::run(fixture, blocksFor(0.2), {});
            return Vst3SlotRun::run(fixture, blocksFor(seconds), {});
        }
    return {};
}

double referenceToneDb()
{
    static const double db = [] {
        const auto y = outputOnceLoaded(
            0, {}, [](const std::vector<float>& out) { return amplitudeDb(out, 1000.0) > -3.0; }, 0.5);
        return y.empty() ? 0.0 : amplitudeDb(y, 1000.0);
    }();
    return db;
}
} // namespace

TEST(StftEffectInSlot, TheWidenerAtNoWidthRaisesAToneByOneAndAHalf)
{
    const double reference = referenceToneDb();
    const auto y = outputOnceLoaded(
        StereoizerProcessor::typeNumber,
        [](InternalPlugin& effect) {
            effect.getMidiParam(StereoizerProcessor::widthIndex)->setParamValue(0.0f);
            effect.getMidiParam(StereoizerProcessor::mixIndex)->setParamValue(100.0f);
        },
        [reference](const std::vector<float>& out) { return amplitudeDb(out, 1000.0) > reference + 2.5; }, 0.5);
    ASSERT_FALSE(y.empty()) << "the widener never took over";
    // 20 log10 1.5
    EXPECT_NEAR(amplitudeDb(y, 1000.0) - reference, 3.52, 0.1);
}

TEST(StftEffectInSlot, TheVocoderAnOctaveUpMovesAToneToTwiceItsFrequency)
{
    const double reference = referenceToneDb();
    const auto y = outputOnceLoaded(
        Vocoder::typeNumber,
        [](InternalPlugin& effect) { effect.getMidiParam(Vocoder::pitchShiftIndex)->setParamValue(12.0f); },
        [reference](const std::vector<float>& out) { return amplitudeDb(out, 1000.0) < reference - 20.0; }, 0.5);
    ASSERT_FALSE(y.empty()) << "the vocoder never took over";
    const auto [strongest, binWidth] = Meters::dominantFrequency(y, rate);
    EXPECT_NEAR(strongest, 2000.0, 94.0) << "bin width " << binWidth;
    EXPECT_LT(amplitudeDb(y, 1000.0)
                  - Meters::toDb(Meters::toneAmplitude(y, strongest, rate, 0.1) / static_cast<double>(toneAmplitude)),
              -20.0);
}
