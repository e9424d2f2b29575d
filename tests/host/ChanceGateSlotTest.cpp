// The chance gate in slot 0 of the bundle's master chain, every step's probability at 1 in its stored
// scene: each sixteenth of the host's transport restarts the attack, in the first host block inside it.
#include "support/GateRestarts.h"
#include "support/Vst3SlotRun.h"

#include "effects/glitch/GaterProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 64;
constexpr int sixteenth = 6000; // host samples at 120 bpm
constexpr float level = 0.1f;   // the gate's full level (+6 dB) stays below the master's limiter
constexpr float attackMs = 20.0f;
constexpr long attackSamples = (long) ((double) attackMs * rate / 1000.0);

void configure(InternalPlugin& effect)
{
    auto* gate = dynamic_cast<GaterProcessor*>(&effect);
    ASSERT_NE(gate, nullptr);
    for (int i = 0; i < 16; ++i)
        gate->getSequencer().setProbability(i, 1.0f);
    gate->getMidiParam(GaterProcessor::attackIndex)->setParamValue(attackMs);
}

std::vector<long> restarts(const std::vector<float>& y) { return gateRestarts(y, attackSamples); }
} // namespace

TEST(ChanceGateInSlot, EverySixteenthRestartsTheAttackWithinOneHostBlock)
{
    const auto clip = Vst3SlotRun::clipFile("gate-level.wav", rate, 20.0, [](juce::AudioBuffer<float>& b) {
        for (int c = 0; c < b.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill(b.getWritePointer(c), level, b.getNumSamples());
    });
    auto playing = Vst3SlotRun::startWithEffect(GaterProcessor::typeNumber, configure, clip, rate, blockSize);
    ASSERT_NE(playing.fixture, nullptr);
    auto& fixture = *playing.fixture;
    // The state loads on the bundle's threads and the chain fades in after it; on a busy machine the load
    // can take longer, so the measurement starts once half a second shows the gate at work.
    Vst3SlotRun::run(fixture, (int) (1.5 * rate / blockSize), {});
    for (int wait = 0; wait < 10 && restarts(Vst3SlotRun::run(fixture, (int) (0.5 * rate / blockSize), {})).size() < 3;
         ++wait)
    {}

    const auto first = fixture.getPlayHead().timeInSamples;
    const auto y = Vst3SlotRun::run(fixture, (int) (3.0 * rate / blockSize), {});
    const auto onsets = restarts(y);
    ASSERT_GE(onsets.size(), 20u) << "the gate did not restart every sixteenth";

    // Each restart lies in the first host block that starts inside its sixteenth, all of them behind the
    // grid by the same delay of the master's oversampling.
    std::vector<long> lateBy;
    for (size_t k = 0; k < onsets.size(); ++k)
    {
        const auto at = first + onsets[k];
        const auto grid = at / sixteenth * sixteenth;
        const auto blockStart = (grid + blockSize - 1) / blockSize * blockSize;
        lateBy.push_back((long) (at - blockStart));
        if (k > 0)
        {
            EXPECT_NEAR((double) (onsets[k] - onsets[k - 1]), (double) sixteenth, blockSize) << k;
        }
    }
    const auto [low, high] = std::minmax_element(lateBy.begin(), lateBy.end());
    EXPECT_GE(*low, 0);
    EXPECT_LE(*high - *low, 2) << "the restarts do not follow the host blocks";
    EXPECT_LT(*high, blockSize) << "later than one block after the sixteenth";
}
