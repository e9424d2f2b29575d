// The convolution reverb in slot 0 of the bundle's master chain at 48 kHz (96 kHz inside): a unit-impulse
// response loaded before saving comes back through the saved file, and noise below the compressor's
// threshold comes out at an eighth of its level, at the empty slot's timing or moved by the pre-delay.
#include "support/Meters.h"
#include "support/UniqueTemporaryFolder.h"
#include "support/Vst3SlotRun.h"

#include "effects/convolution/ImpulseFiles.h"
#include "effects/convolution/TessarineProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double fileSeconds = 8.0;

// Uniform noise of -40 dBFS RMS, the same on both channels.
void writeNoise(juce::AudioBuffer<float>& b)
{
    juce::Random random(77);
    const float amplitude = 0.01f * std::sqrt(3.0f);
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const float v = amplitude * (2.0f * random.nextFloat() - 1.0f);
        b.setSample(0, i, v);
        b.setSample(1, i, v);
    }
}

const juce::File& unitResponse()
{
    // At the chain's internal rate, so that nothing resamples it; in a folder of this process alone, which
    // goes when the process ends.
    static const UniqueTemporaryFolder folder("tessarine-unit");
    static const juce::File file = ImpulseFiles::write(folder.getFile().getChildFile("unit-96k.wav"),
                                                       ImpulseFiles::unitImpulse(32), 96000.0);
    return file;
}

struct Heard
{
    std::vector<float> y; // from the first block after the restart
    long offset = 0;      // host samples from the restart to y[0]
};

// The output after the state has loaded and the player was restarted; type 0 is the empty slot.
Heard heardAfterRestart(int type, float preDelayMs)
{
    const auto clip = Vst3SlotRun::clipFile("tessarine-noise.wav", rate, fileSeconds, writeNoise);
    const auto configure = [preDelayMs](InternalPlugin& effect) {
        auto* t = dynamic_cast<TessarineProcessor*>(&effect);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(t->loadImpulseFromFile(unitResponse()).wasOk());
        t->getMidiParam(TessarineProcessor::mixIndex)->setParamValue(100.0f);
        t->getMidiParam(TessarineProcessor::pushIndex)->setParamValue(0.0f);
        t->getMidiParam(TessarineProcessor::outIndex)->setParamValue(0.0f);
        t->getMidiParam(TessarineProcessor::preDelayIndex)->setParamValue(preDelayMs);
    };
    auto playing = Vst3SlotRun::startWithEffect(type, type != 0 ? Vst3SlotRun::Configure(configure) : nullptr, clip,
                                                rate, blockSize);
    if (playing.fixture == nullptr)
        return {};
    // The state loads on the bundle's threads, then the compressor starts up; the response itself loads on
    // a thread of its own, later on a busy machine. The restart waits for two half seconds in a row that
    // sound at the same level.
    Vst3SlotRun::run(*playing.fixture, (int) (2.0 * rate / blockSize), {});
    double lastDb = -200.0;
    for (int wait = 0; wait < 8; ++wait)
    {
        const double db = Meters::meanPowerDb(Vst3SlotRun::run(*playing.fixture, (int) (0.5 * rate / blockSize), {}));
        if (db > -60.0 && std::abs(db - lastDb) < 0.2)
            break;
        lastDb = db;
    }
    Heard heard;
    const auto restartedAt = Vst3SlotRun::restartPlayer(*playing.fixture, *playing.instance);
    heard.offset = (long) (playing.fixture->getPlayHead().timeInSamples - restartedAt);
    heard.y = Vst3SlotRun::run(*playing.fixture, (int) (1.5 * rate / blockSize), {});
    return heard;
}

double rms(const std::vector<float>& y, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) y[i] * (double) y[i];
    return std::sqrt(sum / (double) (to - from));
}

// The lag (in host samples after the restart) at which b best matches a, searched within +-range of around.
long bestLag(const Heard& a, const Heard& b, long around, long range)
{
    const long from = 12000, length = 24000;
    long best = around;
    double bestValue = -1.0;
    for (long lag = around - range; lag <= around + range; ++lag)
    {
        // b at time t after the restart against a at time t - lag.
        double sum = 0.0;
        for (long t = from; t < from + length; ++t)
        {
            const long ib = t - b.offset, ia = t - lag - a.offset;
            if (ib >= 0 && ia >= 0 && ib < (long) b.y.size() && ia < (long) a.y.size())
                sum += (double) b.y[(size_t) ib] * (double) a.y[(size_t) ia];
        }
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}
} // namespace

TEST(TessarineInSlot, AUnitResponseRestoredFromTheStateGivesAnEighthAtTheEmptySlotsTiming)
{
    const auto empty = heardAfterRestart(0, 0.0f);
    const auto wet = heardAfterRestart(TessarineProcessor::typeNumber, 0.0f);
    ASSERT_GT(empty.y.size(), 40000u);
    ASSERT_GT(wet.y.size(), 40000u);

    const double reference = rms(empty.y, 12000, 36000);
    ASSERT_GT(20.0 * std::log10(reference), -46.0) << "the empty slot plays the noise";
    EXPECT_NEAR(20.0 * std::log10(rms(wet.y, 12000, 36000) / reference), 20.0 * std::log10(0.125), 0.5);
    EXPECT_LE(std::abs(bestLag(empty, wet, 0, 50)), 1L);

    const auto delayed = heardAfterRestart(TessarineProcessor::typeNumber, 100.0f);
    ASSERT_GT(delayed.y.size(), 40000u);
    EXPECT_NEAR((double) bestLag(empty, delayed, 4800, 50), 4800.0, 1.0);
}
