// The stutter in slot 0 of the bundle's master chain, on noise that sampler 0 plays: its loop heard through
// the bundle repeats once per grain, an eighth of a measure, however the chain's internal rate counts it.
#include "support/Signals.h"
#include "support/Vst3SlotRun.h"

#include "effects/stutter/StutterProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 64;

// How well y matches itself a lag later: the normalised correlation over its whole length.
double selfMatch(const std::vector<float>& y, int lag)
{
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t i = 0; i + (size_t) lag < y.size(); ++i)
    {
        const double a = (double) y[i], b = (double) y[i + (size_t) lag];
        xy += a * b;
        xx += a * a;
        yy += b * b;
    }
    return xx > 0.0 && yy > 0.0 ? xy / std::sqrt(xx * yy) : -1.0;
}

int bestLag(const std::vector<float>& y, int lo, int hi)
{
    int best = lo;
    for (int lag = lo + 1; lag <= hi; ++lag)
        if (selfMatch(y, lag) > selfMatch(y, best))
            best = lag;
    return best;
}
} // namespace

TEST(StutterInSlot, TheLoopRepeatsEveryEighthOfAMeasureInHostTime)
{
    const auto clip = Vst3SlotRun::clipFile("stutter-noise.wav", rate, 30.0,
                                            [](juce::AudioBuffer<float>& b) { Signals::whiteNoise(b, 11, 0.25f); });
    const auto configure = [](InternalPlugin& effect) {
        effect.getMidiParam(StutterProcessor::thruIndex)->setParamValue(-80.0f);
        // A move in percent re-cuts the grain at the same start after every pass, so the loop carries the
        // noise the player brings, and repeats it until the recording passes that start again.
        auto& move = *effect.getMidiParam(StutterProcessor::grainMoveIndex);
        move.setBeatQuant(BeatQuantizations::none);
        move.setParamValue(1.0f);
    };
    auto playing = Vst3SlotRun::startWithEffect(StutterProcessor::typeNumber, configure, clip, rate, blockSize);
    ASSERT_NE(playing.fixture, nullptr);
    Vst3SlotRun::run(*playing.fixture, (int) (1.0 * rate / blockSize), {});
    // On a busy machine the bundle's load of the effect can outlast that second: the checks start with the
    // first stretch that loops at all.
    const int stretchBlocks = (int) (0.6 * rate / blockSize);
    const int lo = (int) (0.2 * rate), hi = (int) (0.3 * rate);
    for (int wait = 0; wait < 15; ++wait)
    {
        const auto y = Vst3SlotRun::run(*playing.fixture, stretchBlocks, {});
        if (selfMatch(y, bestLag(y, lo, hi)) > 0.5)
            break;
    }

    // Stretches of 0.6 s: the grain material changes about once a measure (2 s), which lowers the match of
    // the stretch it falls in but leaves its period.
    double bestMatch = -1.0;
    for (int stretch = 0; stretch < 4; ++stretch)
    {
        SCOPED_TRACE(stretch);
        const auto y = Vst3SlotRun::run(*playing.fixture, stretchBlocks, {});
        const int lag = bestLag(y, lo, hi);
        EXPECT_NEAR((double) lag / rate, 0.25, 0.001);
        // A loop of half the length (a measure counted at the host's rate) would match at half the lag too.
        const double full = selfMatch(y, lag), half = selfMatch(y, lag / 2);
        EXPECT_GT(full, half + 0.2);
        bestMatch = std::max(bestMatch, full);
    }
    EXPECT_GT(bestMatch, 0.7);
}
