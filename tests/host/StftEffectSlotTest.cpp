// The widener and the vocoder in slot 0 of the bundle's master chain, heard on a tone that sampler 0 plays:
// 48 kHz in host blocks of 512, so both run at the 96 kHz internal rate with N = 1024.
#include "support/Meters.h"
#include "support/Signals.h"
#include "support/Vst3SlotRun.h"

#include "effects/stereo/StereoizerProcessor.h"
#include "effects/vocoder/Vocoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr float toneAmplitude = 0.25f; // -12 dBFS
// The file starts with 0.1 s of silence and then the tone from its phase 0, so that a restart of the player
// is heard as a silence and an onset.
constexpr int leadIn = 4800;

juce::File toneFile()
{
    return Vst3SlotRun::clipFile("stft-tone-1000-after-silence.wav", rate, 30.0, [](juce::AudioBuffer<float>& b) {
        Signals::sine(b, 1000.0, rate, toneAmplitude);
        b.clear(0, leadIn);
    });
}

double amplitudeDb(const std::vector<float>& y, double hz)
{
    return Meters::toDb(Meters::toneAmplitude(y, hz, rate, 0.1) / (double) toneAmplitude);
}

struct Heard
{
    Vst3SlotRun::Stereo steady; // empty when the effect never showed at work
    // Host samples from a restart of the player to the tone's onset (where it first reaches half its steady
    // amplitude, between the two samples around that point); -1 when not measured or never heard.
    double onset = -1.0;
};

double onsetOf(const std::vector<float>& y, juce::int64 firstSample, juce::int64 restartedAt, double amplitude)
{
    // The restart's fade of the old audio is over long before the lead-in ends.
    const float half = (float) (0.5 * amplitude);
    for (size_t n = leadIn / 2; n < y.size(); ++n)
        if (std::abs(y[n]) >= half)
        {
            const double a = std::abs(y[n - 1]), b = std::abs(y[n]);
            const double fraction = b > a ? ((double) half - a) / (b - a) : 0.0;
            return (double) (firstSample - restartedAt) + (double) n - 1.0 + fraction;
        }
    return -1.0;
}

// The output of the slot with the effect once it shows at work (loaded reads a stretch of output), after
// the fades that follow its load; then, with restart, the player is started again and the onset timed.
Heard outputOnceLoaded(int type, const Vst3SlotRun::Configure& configure,
                       const std::function<bool(const std::vector<float>&)>& loaded, double seconds,
                       bool restart = false)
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
            Heard heard;
            heard.steady = Vst3SlotRun::runStereo(fixture, blocksFor(seconds), {});
            if (restart)
            {
                const auto restartedAt = Vst3SlotRun::restartPlayer(fixture, *playing.instance);
                const auto firstSample = fixture.getPlayHead().timeInSamples;
                const auto y = Vst3SlotRun::run(fixture, blocksFor(0.2), {});
                heard.onset = onsetOf(y, firstSample, restartedAt,
                                      Meters::toneAmplitude(heard.steady.left, 1000.0, rate, 0.1));
            }
            return heard;
        }
    return {};
}

const Heard& emptySlot()
{
    static const Heard heard = outputOnceLoaded(
        0, {}, [](const std::vector<float>& out) { return amplitudeDb(out, 1000.0) > -3.0; }, 0.5, true);
    return heard;
}

double referenceToneDb()
{
    const auto& y = emptySlot().steady.left;
    return y.empty() ? 0.0 : amplitudeDb(y, 1000.0);
}
} // namespace

TEST(StftEffectInSlot, TheWidenerAtNoWidthGivesBothChannelsTheToneOneAndAHalfTimesAsLoudAndLater)
{
    const double reference = referenceToneDb();
    const double referenceOnset = emptySlot().onset;
    const auto widened = outputOnceLoaded(
        StereoizerProcessor::typeNumber,
        [](InternalPlugin& effect) {
            effect.getMidiParam(StereoizerProcessor::widthIndex)->setParamValue(0.0f);
            effect.getMidiParam(StereoizerProcessor::mixIndex)->setParamValue(100.0f);
        },
        [reference](const std::vector<float>& out) { return amplitudeDb(out, 1000.0) > reference + 2.5; }, 0.5, true);
    const auto& left = widened.steady.left;
    const auto& right = widened.steady.right;
    ASSERT_FALSE(left.empty()) << "the widener never took over";
    ASSERT_EQ(right.size(), left.size());

    // 20 log10 1.5
    EXPECT_NEAR(amplitudeDb(left, 1000.0) - reference, 3.52, 0.1);
    EXPECT_NEAR(amplitudeDb(right, 1000.0) - reference, 3.52, 0.1);
    float largestDifference = 0.0f;
    for (size_t n = 0; n < left.size(); ++n)
        largestDifference = std::max(largestDifference, std::abs(left[n] - right[n]));
    EXPECT_LT(largestDifference, 1.0e-5f) << "the channels differ at no width";

    // N - H = 768 samples at the 96 kHz internal rate, after the restart that both runs start the same way.
    ASSERT_GE(referenceOnset, 0.0) << "the empty slot's restarted tone was never heard";
    ASSERT_GE(widened.onset, 0.0) << "the widener's restarted tone was never heard";
    EXPECT_NEAR(widened.onset - referenceOnset, 384.0, 1.0)
        << "onsets " << widened.onset << " and " << referenceOnset << " samples after the restarts";
}

TEST(StftEffectInSlot, TheVocoderAnOctaveUpMovesAToneToTwiceItsFrequency)
{
    const double reference = referenceToneDb();
    const auto y =
        outputOnceLoaded(
            Vocoder::typeNumber,
            [](InternalPlugin& effect) { effect.getMidiParam(Vocoder::pitchShiftIndex)->setParamValue(12.0f); },
            [reference](const std::vector<float>& out) { return amplitudeDb(out, 1000.0) < reference - 20.0; }, 0.5)
            .steady.left;
    ASSERT_FALSE(y.empty()) << "the vocoder never took over";
    const auto [strongest, binWidth] = Meters::dominantFrequency(y, rate);
    EXPECT_NEAR(strongest, 2000.0, 94.0) << "bin width " << binWidth;
    EXPECT_LT(amplitudeDb(y, 1000.0)
                  - Meters::toDb(Meters::toneAmplitude(y, strongest, rate, 0.1) / static_cast<double>(toneAmplitude)),
              -20.0);
}
