/*
 * Runs LumetraAP as a whole through EffectHarness and measures what comes out: gain on steady
 * sines, the magnitude response from an impulse, crossover coefficients, detector and make-up
 * values, and the fill of its queues. One helper lays a unity curve into a bank, so that the
 * dynamics drop out and the crossovers can be judged alone. Where settled values matter, blocks
 * are run before the measuring starts. The harness buffer is processed in place, so an input
 * needed later is copied first.
 */
#include "effects/dynamics/LumetraAP.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
double dbOf(double x) { return 20.0 * std::log10(juce::jmax(x, 1.0e-12)); }

// A straight line from -60 dB to 0 dB: no gain change at any level.
void makeUnityCurve(LumetraAP& lumetra, int bank)
{
    auto& curve = lumetra.getCurve(bank);
    {
        const juce::ScopedLock sl(curve.getLock());
        curve.getNodes().clear();
        curve.getNodes().add(new Curve::ControlNode(0.0f, 0.0f));
        curve.getNodes().add(new Curve::ControlNode(1.0f, 1.0f));
    }
    // The order counts: nodes first, then the curve, then the table that the gain lookup reads.
    curve.refreshCurve(0.0f, 1.0f);
    lumetra.rebuildResponseLUT(bank);
}

// RMS in against RMS out of a steady 1 kHz sine after 400 ms.
double sineGainDb(LumetraAP& lumetra, double rate, float amplitude)
{
    EffectHarness harness(lumetra);
    harness.prepare(rate, 512);
    double phase = 0.0;
    const double step = juce::MathConstants<double>::twoPi * 1000.0 / rate;
    double in = 0.0, out = 0.0;
    // At 48 kHz this is 19200 and 4800 samples. Only whole blocks that start at or after 19200
    // count, so the measurement runs from 19456 to 24064, nine blocks or 96 full periods of the
    // sine.
    const int settle = (int) (0.4 * rate), measure = (int) (0.1 * rate);
    for (int done = 0; done < settle + measure; done += 512)
    {
        auto& b = harness.getBuffer();
        b.setSize(2, 512, false, false, true);
        std::vector<float> x(512);
        for (int i = 0; i < 512; ++i, phase += step)
        {
            x[(size_t) i] = (float) ((double) amplitude * std::sin(phase));
            b.setSample(0, i, x[(size_t) i]);
            b.setSample(1, i, x[(size_t) i]);
        }
        harness.processBlock(512);
        if (done >= settle)
            for (int i = 0; i < 512; ++i)
            {
                in += (double) x[(size_t) i] * (double) x[(size_t) i];
                out += (double) b.getSample(0, i) * (double) b.getSample(0, i);
            }
    }
    // The sums are energies over equal sample counts, so their ratio needs no division by the
    // count, and 10 rather than 20 goes before the logarithm.
    return 10.0 * std::log10(out / in);
}

// The magnitude response of the effect from its impulse response (it is linear with the unity curve).
std::vector<double> impulseSpectrum(LumetraAP& lumetra, double rate, int order)
{
    // A limiter that acted on the unit impulse would make the system nonlinear, and the spectrum
    // would no longer be its frequency response.
    lumetra.getOutputLimiter().setEnabled(false);
    EffectHarness harness(lumetra);
    harness.prepare(rate, 512);
    harness.processBlocks((int) (0.3 * rate / 512)); // ramps and smoothing settle on silence
    const int size = 1 << order;
    // JUCE's frequency-only transform works in place and needs room for twice the FFT size, though
    // only the first half is filled with samples.
    std::vector<float> frame(2 * (size_t) size, 0.0f);
    int written = 0;
    for (int b = 0; written < size; ++b)
    {
        auto& buffer = harness.getBuffer();
        buffer.setSize(2, 512, false, false, true);
        buffer.clear();
        if (b == 0)
        {
            buffer.setSample(0, 0, 1.0f);
            buffer.setSample(1, 0, 1.0f);
        }
        harness.processBlock(512);
        for (int i = 0; i < 512 && written < size; ++i)
            frame[(size_t) written++] = buffer.getSample(0, i);
    }
    juce::dsp::FFT fft(order);
    fft.performFrequencyOnlyForwardTransform(frame.data());
    // Keeps the bins from 0 Hz to just under half the rate: 16384 of them for order 15. atHz
    // doubles this length to get the FFT size back.
    return { frame.begin(), frame.begin() + size / 2 };
}

double atHz(const std::vector<double>& spectrum, double hz, double rate)
{
    // Picks the nearest bin: 632 Hz at 48 kHz with 16384 bins is 632 * 32768 / 48000 = 431.4, so
    // bin 431. hz has to stay below half the rate or the index runs past the end.
    return spectrum[(size_t) std::lround(hz * (double) (spectrum.size() * 2) / rate)];
}
} // namespace

TEST(LumetraProcessing, ItsParametersStartAsDescribed)
{
    LumetraAP lumetra;
    EXPECT_EQ(lumetra.getUniqueId(), 19);
    ASSERT_EQ(lumetra.getNumParams(), 14);
    struct Case
    {
        int index;
        const char* learnName;
        const char* shownAs;
        float value;
    };
    // Index 1 is left out because it is the mix control, checked below by identity. Indices 11 and
    // 12 both show "Auto", so only the learn name tells them apart.
    for (const auto& c : { Case { 0, "intPlugEnabled", nullptr, 1.0f }, Case { 2, "PreGain", "PreGain", 0.0f },
                           Case { 3, "LoCrossover", "Lo Crossover", 20.0f },
                           Case { 4, "HiCrossover", "Hi Crossover", 20000.0f }, Case { 5, "Morph", "Morph", 0.0f },
                           Case { 6, "Drive", "Drive", 0.0f }, Case { 7, "Attack", "Attack", 10.0f },
                           Case { 8, "Release", "Release", 100.0f }, Case { 9, "Smooth", "Smooth", 1.0f },
                           Case { 10, "PostGain", "Post", 0.0f }, Case { 11, "AutoMakeup", "Auto", 0.0f },
                           Case { 12, "AutoRelease", "Auto", 0.0f }, Case { 13, "UsePeak", "Peak", 0.0f } })
    {
        auto& p = *lumetra.getMidiParam(c.index);
        EXPECT_EQ(p.getIdentifier().toString(), c.learnName);
        if (c.shownAs != nullptr)
        {
            EXPECT_EQ(p.getName(), c.shownAs);
        }
        EXPECT_NEAR(p.getParamValue(), c.value, 0.05f) << c.learnName;
    }
    EXPECT_EQ(lumetra.getMidiParam(1)->getParam(), lumetra.getMixParam().getParam());
    EXPECT_EQ(lumetra.getMidiParam(8)->getCurrentRange().start, 0.01f);
    EXPECT_EQ(lumetra.getMidiParam(8)->getMaxRange().start, 0.0f);
    // "Use Peak" starts off although a reset turns it on.
    EXPECT_EQ(lumetra.getMidiParam(13)->getDefaultValue(), 1.0f);
}

TEST(LumetraProcessing, SteadySinesAreRaisedOrLoweredByTheDefaultCurve)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE(rate);
        LumetraAP quiet;
        EXPECT_NEAR(sineGainDb(quiet, rate, 0.01f), 19.0, 1.0);
        LumetraAP loud;
        EXPECT_NEAR(sineGainDb(loud, rate, 1.0f), -3.0, 1.0);
    }
}

TEST(LumetraProcessing, TheCrossoversSplitAndRecombineTheSignal)
{
    constexpr double rate = 48000.0;
    constexpr int order = 15;
    {
        LumetraAP lumetra;
        makeUnityCurve(lumetra, 0);
        lumetra.getMidiParam(LumetraAP::loCrossoverIndex)->setParamValue(200.0f);
        lumetra.getMidiParam(LumetraAP::hiCrossoverIndex)->setParamValue(2000.0f);
        const auto spectrum = impulseSpectrum(lumetra, rate, order);
        for (double hz = 20.0; hz <= 20000.0; hz *= 1.12)
            EXPECT_NEAR(dbOf(atHz(spectrum, hz, rate)), 0.0, 0.1) << hz;
    }
    {
        LumetraAP lumetra;
        makeUnityCurve(lumetra, 0);
        // With the outer bands left out, 200 to 2000 Hz remains. 632 Hz is its geometric middle,
        // sqrt(200 * 2000), and 50 and 8000 Hz each lie two octaves outside an edge.
        lumetra.bandOnly = true;
        lumetra.getMidiParam(LumetraAP::loCrossoverIndex)->setParamValue(200.0f);
        lumetra.getMidiParam(LumetraAP::hiCrossoverIndex)->setParamValue(2000.0f);
        const auto spectrum = impulseSpectrum(lumetra, rate, order);
        const double middle = dbOf(atHz(spectrum, 632.0, rate));
        EXPECT_NEAR(middle, 0.0, 1.0);
        EXPECT_LT(dbOf(atHz(spectrum, 50.0, rate)), middle - 24.0);
        EXPECT_LT(dbOf(atHz(spectrum, 8000.0, rate)), middle - 24.0);
    }
}

TEST(LumetraProcessing, TheCrossoverClampsKeepTheStagesApartAndStable)
{
    {
        LumetraAP lumetra;
        lumetra.getMidiParam(LumetraAP::loCrossoverIndex)->setParamValue(1000.0f);
        lumetra.getMidiParam(LumetraAP::hiCrossoverIndex)->setParamValue(500.0f);
        EffectHarness harness(lumetra);
        harness.prepare(48000.0, 256);
        harness.processBlocks(10);
        // The upper corner, asked for below the lower one, is pushed to 10 Hz above it: 1000 + 10.
        // The coefficient is tan(pi * f / rate), here about 0.0662.
        const auto expected = (float) std::tan(juce::MathConstants<double>::pi * 1010.0 / 48000.0);
        for (int s = 3; s < 6; ++s)
            EXPECT_NEAR(lumetra.getCrossoverStage(s).getCoefficient(), expected, 1.0e-6f);
    }
    {
        LumetraAP lumetra;
        lumetra.getMidiParam(LumetraAP::hiCrossoverIndex)->setParamValue(20000.0f);
        EffectHarness harness(lumetra);
        // At this rate 20 kHz is close to the 22.05 kHz limit, where the tangent climbs towards
        // infinity.
        harness.prepare(44100.0, 256);
        harness.processBlocks(20, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.5f); });
        EXPECT_TRUE(std::isfinite(lumetra.getCrossoverStage(5).getCoefficient()));
    }
    {
        // Both crossovers swept across each other on noise: no NaN (the harness checks) and no step larger
        // than the steady signal shows.
        const auto maxStep = [](bool sweep) {
            LumetraAP lumetra;
            makeUnityCurve(lumetra, 0);
            EffectHarness harness(lumetra);
            harness.prepare(48000.0, 256);
            float largest = 0.0f, last = 0.0f;
            for (int b = 0; b < 400; ++b)
            {
                if (sweep)
                {
                    const float t = (float) b / 400.0f;
                    // The corners start at 100 and 9100 Hz, meet at 4600 Hz halfway (t = 0.5) and
                    // from then on are asked for in the wrong order, which the clamp has to
                    // absorb.
                    lumetra.getMidiParam(LumetraAP::loCrossoverIndex)->setParamValue(100.0f + 9000.0f * t);
                    lumetra.getMidiParam(LumetraAP::hiCrossoverIndex)->setParamValue(9100.0f - 9000.0f * t);
                }
                Signals::whiteNoise(harness.getBuffer(), 1000 + b, 0.25f);
                harness.processBlock();
                // The first 20 blocks, about 107 ms, are run but not measured, which keeps the
                // opening out of the result.
                if (b < 20)
                    continue;
                for (int i = 0; i < 256; ++i)
                {
                    const float y = harness.getBuffer().getSample(0, i);
                    largest = juce::jmax(largest, std::abs(y - last));
                    last = y;
                }
            }
            return largest;
        };
        EXPECT_LE(maxStep(true), 1.1f * maxStep(false));
    }
}

TEST(LumetraProcessing, TheDetectorWindowAndAutomaticRelease)
{
    // Both windows fit a tenth of a millisecond cut to whole samples: 4.41 gives 4 and 9.6 gives
    // 9.
    for (const auto& [rate, window] : { std::pair { 44100.0, 4 }, std::pair { 96000.0, 9 } })
    {
        LumetraAP lumetra;
        EffectHarness harness(lumetra);
        harness.prepare(rate, 64);
        harness.processBlock();
        EXPECT_EQ(lumetra.getDetectorWindow(), window) << rate;
    }

    LumetraAP lumetra;
    lumetra.getMidiParam(LumetraAP::autoReleaseIndex)->setParamValue(1.0f);
    EffectHarness harness(lumetra);
    harness.prepare(44100.0, 64);
    juce::AudioBuffer<float> band(2, 8);
    // Alternating +0.5 and -0.5 has a peak equal to its RMS, a ratio of 1, and that yields 20 ms.
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 2; ++c)
            band.setSample(c, i, (i % 2) == 0 ? 0.5f : -0.5f);
    lumetra.calculateGainArray(band);
    EXPECT_NEAR(lumetra.getAutoReleaseMs(), 20.0f, 1.0e-3f);

    band.clear();
    // A single 1 in the last sample: over a window of 4 the RMS is sqrt(1/4) = 0.5 against a peak
    // of 1. The ratio doubles to 2 and the release with it, to 40 ms.
    band.setSample(0, 7, 1.0f);
    band.setSample(1, 7, 1.0f);
    lumetra.calculateGainArray(band);
    EXPECT_NEAR(lumetra.getAutoReleaseMs(), 40.0f, 1.0e-3f);
}

TEST(LumetraProcessing, AutomaticMakeUpTakesHalfTheLevelDifference)
{
    LumetraAP lumetra;
    makeUnityCurve(lumetra, 0);
    // A drive of -12.04 dB quarters the signal. Half of that difference is 6.02 dB, which as a
    // factor is the 2 expected below.
    lumetra.getMidiParam(LumetraAP::driveIndex)->setParamValue((float) (20.0 * std::log10(0.25)));
    lumetra.getMidiParam(LumetraAP::autoMakeupIndex)->setParamValue(1.0f);
    EffectHarness harness(lumetra);
    harness.prepare(48000.0, 480);
    double phase = 0.0;
    harness.processBlocks(40, [&phase](juce::AudioBuffer<float>& b, int) {
        // phase lives outside the callback, so the 1 kHz sine (48 samples a period) runs on
        // smoothly from block to block.
        for (int i = 0; i < b.getNumSamples(); ++i, phase += juce::MathConstants<double>::twoPi / 48.0)
            for (int c = 0; c < 2; ++c)
                b.setSample(c, i, (float) (0.25 * std::sin(phase)));
    });
    EXPECT_NEAR(lumetra.getPostGainTarget(), 2.0f, 0.01f);

    // A silent band never asks for more than the bounded make-up.
    LumetraAP silent;
    // Only 10 to 12 kHz is let through while the input is a 50 Hz sine, so the output is nearly
    // nothing and the level ratio would become huge without a bound. The bound is a factor of 16,
    // about 24 dB.
    silent.bandOnly = true;
    silent.getMidiParam(LumetraAP::loCrossoverIndex)->setParamValue(10000.0f);
    silent.getMidiParam(LumetraAP::hiCrossoverIndex)->setParamValue(12000.0f);
    silent.getMidiParam(LumetraAP::autoMakeupIndex)->setParamValue(1.0f);
    EffectHarness quietHarness(silent);
    quietHarness.prepare(48000.0, 480);
    quietHarness.processBlocks(40, [](juce::AudioBuffer<float>& b, int i) {
        Signals::sine(b, 50.0, 48000.0, 0.5f, 0.0);
        (void) i;
    });
    EXPECT_LE(silent.getPostGainTarget(), 16.0f);
}

TEST(LumetraProcessing, QueuesFollowTheTransport)
{
    // Empties a queue and returns how many values it held. The buffer keeps at least one element
    // so that data() points to real storage even when nothing is ready.
    const auto drain = [](LockFreeQueue& q) {
        const int n = q.getNumReady();
        std::vector<float> values((size_t) juce::jmax(1, n));
        q.readFrom(values.data(), n);
        return n;
    };
    {
        LumetraAP lumetra;
        EffectHarness harness(lumetra);
        harness.getPlayHead().playing = false;
        harness.prepare(48000.0, 480);
        // One block runs and the curve queues are emptied, so the counts below cover just the next
        // two blocks.
        harness.processBlock();
        drain(*lumetra.curveInQueue);
        drain(*lumetra.curveOutQueue);
        harness.processBlocks(2, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.1f); });
        EXPECT_EQ(lumetra.historyInQueue->getNumReady(), 0);
        EXPECT_EQ(lumetra.historyOutQueue->getNumReady(), 0);
        EXPECT_EQ(lumetra.historyGainQueue->getNumReady(), 0);
        EXPECT_EQ(lumetra.levelDbQueue->getNumReady(), 0);
        // One value for each 20 samples, even with the transport stopped: 2 * 480 / 20 = 48.
        EXPECT_EQ(drain(*lumetra.curveInQueue), 960 / 20);
        EXPECT_EQ(drain(*lumetra.curveOutQueue), 960 / 20);
    }
    {
        LumetraAP lumetra;
        EffectHarness harness(lumetra);
        harness.prepare(48000.0, 480);
        harness.processBlocks(2, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.1f); });
        // Clears what the opening blocks left, since the exact count below is for the ten blocks
        // after: 4800 samples at one value per 160 make 30.
        const int before = drain(*lumetra.historyInQueue);
        drain(*lumetra.historyOutQueue);
        drain(*lumetra.historyGainQueue);
        harness.processBlocks(10, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.1f); });
        EXPECT_GT(before, 0);
        EXPECT_EQ(drain(*lumetra.historyInQueue), 4800 / 160);
        EXPECT_EQ(drain(*lumetra.historyOutQueue), 4800 / 160);
        EXPECT_EQ(drain(*lumetra.historyGainQueue), 4800 / 160);
    }
    {
        LumetraAP lumetra;
        lumetra.getEnabledParam().setParamValue(0.0f);
        EffectHarness harness(lumetra);
        harness.prepare(48000.0, 480);
        harness.processBlocks(10, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.1f); });
        Signals::whiteNoise(harness.getBuffer(), 50, 0.1f);
        const juce::AudioBuffer<float> input(harness.getBuffer());
        harness.processBlock();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i)
                ASSERT_EQ(harness.getBuffer().getSample(c, i), input.getSample(c, i));
        for (auto* q : { lumetra.historyInQueue.get(), lumetra.historyOutQueue.get(), lumetra.levelDbQueue.get(),
                         lumetra.historyGainQueue.get(), lumetra.curveInQueue.get(), lumetra.curveOutQueue.get() })
            EXPECT_EQ(q->getNumReady(), 0);
    }
}
