// The reverb in slot 0 of the bundle's master chain, on short noise bursts that sampler 0 plays: its decay
// time heard through the bundle against the same effect run here at the chain's 96 kHz internal rate.
#include "support/EffectHarness.h"
#include "support/Signals.h"
#include "support/Vst3SlotRun.h"

#include "effects/reverb/DecayTime.h"
#include "effects/reverb/ReverbProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double internalRate = 96000.0; // the master oversamples a 48 kHz host twice
constexpr int blockSize = 512;
constexpr double burstSeconds = 0.05, burstPeriod = 4.0;
// The tail is measured from here after a burst's start (the burst and its dry copy are gone) for this long.
constexpr double tailStart = 0.2, tailLength = 3.5;
constexpr float burstAmplitude = 0.1f;

void writeBursts(juce::AudioBuffer<float>& b, double atRate)
{
    b.clear();
    juce::Random random(5);
    const int burst = (int) (burstSeconds * atRate), period = (int) (burstPeriod * atRate);
    for (int start = 0; start + burst <= b.getNumSamples(); start += period)
        for (int i = start; i < start + burst; ++i)
        {
            const float v = burstAmplitude * (2.0f * random.nextFloat() - 1.0f);
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample(c, i, v);
        }
}

void configure(InternalPlugin& effect)
{
    // The slot blends by "Mix" a second time: at 100 % both stages pass the effect's output.
    effect.getMidiParam(ReverbProcessor::mixIndex)->setParamValue(100.0f);
    effect.getMidiParam(ReverbProcessor::preDelayIndex)->setParamValue(0.0f);
    effect.getMidiParam(ReverbProcessor::sizeIndex)->setParamValue(60.0f);
}

// The first burst onset after at least a second of quiet, or -1.
long burstOnset(const std::vector<float>& y, double atRate)
{
    const long quietNeeded = (long) atRate;
    long quiet = 0;
    for (size_t i = 0; i < y.size(); ++i)
    {
        if (std::abs(y[i]) > 0.01f)
        {
            if (quiet >= quietNeeded)
                return (long) i;
            quiet = 0;
        }
        else
            ++quiet;
    }
    return -1;
}

std::vector<float> tailAfter(const std::vector<float>& y, long onset, double atRate)
{
    const auto from = (size_t) (onset + (long) (tailStart * atRate));
    const auto to = juce::jmin(y.size(), from + (size_t) (tailLength * atRate));
    return from < to ? std::vector<float>(y.begin() + (long) from, y.begin() + (long) to) : std::vector<float>();
}

double inProcessRt60()
{
    ReverbProcessor r;
    configure(r);
    EffectHarness harness(r);
    harness.prepare(internalRate, 2 * blockSize);
    juce::AudioBuffer<float> clip(2, (int) (burstPeriod * internalRate));
    writeBursts(clip, internalRate);
    std::vector<float> y;
    int position = 0;
    harness.processBlocks(
        clip.getNumSamples() / (2 * blockSize),
        [&](juce::AudioBuffer<float>& b, int) {
            for (int c = 0; c < 2; ++c)
                b.copyFrom(c, 0, clip, c, position, b.getNumSamples());
            position += b.getNumSamples();
        },
        [&](const juce::AudioBuffer<float>& b, int) {
            y.insert(y.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
        });
    return DecayTime::rt60(tailAfter(y, 0, internalRate), internalRate);
}
} // namespace

TEST(ReverbInSlot, TheDecayTimeThroughTheBundleIsTheOneMeasuredInProcess)
{
    const double expected = inProcessRt60();
    ASSERT_GT(expected, 0.3);

    const auto clip = Vst3SlotRun::clipFile("reverb-bursts.wav", rate, 16.0,
                                            [](juce::AudioBuffer<float>& b) { writeBursts(b, rate); });
    auto playing = Vst3SlotRun::startWithEffect(ReverbProcessor::typeNumber, configure, clip, rate, blockSize);
    ASSERT_NE(playing.fixture, nullptr);
    // The state loads on the bundle's threads: the burst measured comes after the load and its fades.
    Vst3SlotRun::run(*playing.fixture, (int) (1.5 * rate / blockSize), {});
    // The player starts when its file has loaded, so the first burst after a quiet second may come as late as
    // a period and a second into the run: the run holds its whole tail after that.
    const double seconds = burstPeriod + 1.0 + tailStart + tailLength + 1.0;
    const auto y = Vst3SlotRun::run(*playing.fixture, (int) (seconds * rate / blockSize), {});
    const long onset = burstOnset(y, rate);
    ASSERT_GE(onset, 0) << "no burst after a quiet second";
    const auto tail = tailAfter(y, onset, rate);
    ASSERT_EQ(tail.size(), (size_t) (tailLength * rate)) << "the run ended inside the tail";
    const double heard = DecayTime::rt60(tail, rate);
    EXPECT_NEAR(heard / expected, 1.0, 0.1) << heard << " s heard against " << expected << " s in process";
}
