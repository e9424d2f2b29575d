/*
 * Checks a graphic equaliser that splits the signal at crossover frequencies, scales each band and
 * adds the bands up again. Its sound is compared with filters built from JUCE's own coefficient
 * designs, and its gain ramps with plain arithmetic. A change of Q takes two steps: automate
 * writes the parameter on the calling thread, and the new filters are designed only when pump lets
 * the message loop run. Tests that compare samples call warmUp first, so that the harness's
 * opening fade does not enter the result.
 */
#include "effects/eq/GraphicEQProcessor.h"
#include "support/EffectHarness.h"
#include "support/Meters.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

namespace
{
using G = GraphicEQProcessor;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Runs the JUCE message loop for the given milliseconds, so that queued work such as a filter
// redesign gets its turn. It has to be called on the message thread; until it is, a requested
// redesign stays pending.
void pump(int ms = 5) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// A host's automation write: the value, then the listeners, on the calling thread.
void automate(MidiParam& p, float plain)
{
    // The parameter stores a normalised value, so the plain one is converted first and the
    // listeners receive the same 0 to 1 number.
    const float v = p.convertTo0to1(plain);
    p.setValue(v);
    p.sendValueChangedMessageToListeners(v);
}

// The gain in dB of the sum of every band's high-pass times low-pass, from JUCE's own filter designs.
double analyticGainDb(int bands, double rate, float q, double hz)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    // The bands are added as complex numbers because their phases differ: near a crossover the
    // neighbouring low-pass and high-pass partly cancel, which a sum of magnitudes would miss.
    std::complex<double> sum;
    for (int k = 0; k < bands; ++k)
    {
        std::complex<double> h(1.0, 0.0);
        const auto apply = [&](const Coefficients::Ptr& c) {
            h *= std::polar(c->getMagnitudeForFrequency(hz, rate), c->getPhaseForFrequency(hz, rate));
        };
        // The lowest band has no high-pass and the highest no low-pass. With a single band neither
        // applies, so h stays 1 and the gain is 0 dB.
        if (k > 0)
            apply(Coefficients::makeHighPass(rate, G::crossoverFrequency(k, bands), q));
        if (k + 1 < bands)
            apply(Coefficients::makeLowPass(rate, G::crossoverFrequency(k + 1, bands), q));
        sum += h;
    }
    return 20.0 * std::log10(std::abs(sum));
}

// The steady gain of a sine through the effect's whole pipeline, by projection over whole periods.
double measuredGainDb(G& eq, double rate, double hz)
{
    EffectHarness harness(eq);
    harness.prepare(rate, 512);
    // Half a second is skipped before measuring. The window then holds at least 8 periods, or
    // about 0.2 s at higher frequencies: 1000 Hz at 48 kHz takes 200 periods, which is 9600
    // samples.
    const int settle = (int) (0.5 * rate);
    const int window = (int) std::lround(juce::jmax(8.0, std::ceil(0.2 * hz)) * rate / hz);
    std::vector<float> in, out;
    const double step = twoPi * hz / rate;
    // The division rounds down, so one more block is added to cover the whole window. For 24000 +
    // 9600 samples that is 65 + 1 blocks, or 33792 samples.
    harness.processBlocks((settle + window) / 512 + 1,
                          [&](juce::AudioBuffer<float>& b, int) {
                              for (int i = 0; i < b.getNumSamples(); ++i)
                              {
                                  // The count of samples written so far serves as the clock, which
                                  // keeps the sine continuous across block borders.
                                  const auto v = (float) (0.1 * std::sin(step * (double) in.size()));
                                  in.push_back(v);
                                  b.setSample(0, i, v);
                                  b.setSample(1, i, v);
                              }
                          },
                          [&](const juce::AudioBuffer<float>& b, int) {
                              out.insert(out.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
                          });
    return Meters::gainInDecibelsAt(in.data() + settle, out.data() + settle, window, hz, rate);
}

// The framework opens every object with a short fade from its input: runs measure after it.
void warmUp(EffectHarness& harness, const EffectHarness::Fill& fill = {})
{
    // Rounds 0.1 s up to whole blocks, for instance 19 blocks of 256 at 48 kHz. Without a fill the
    // input is silent, so filter states stay at rest.
    harness.processBlocks((int) std::ceil(0.1 * harness.getSampleRate() / harness.getBlockSize()), fill);
}

void fillDc(juce::AudioBuffer<float>& b, float value)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill(b.getWritePointer(c), value, b.getNumSamples());
}
} // namespace

// The 33 parameters are Mix, Q and one gain per band. A band is named after its upper crossover,
// cut to a whole number, so band 0 ends at 21 Hz.
TEST(GraphicEQProcessor, ThirtyOneBandsAreNamedAfterTheirMelSpacedFrequencies)
{
    G eq(31);
    EXPECT_EQ(eq.getUniqueId(), 42);
    EXPECT_EQ(eq.getName(), "Graphic Equalizer");
    EXPECT_EQ(eq.getNumBands(), 31);
    ASSERT_EQ(eq.getNumParams(), 33);

    auto& mix = *eq.getMidiParam(G::mixIndex);
    EXPECT_EQ(mix.getIdentifier().toString(), "Mix");
    EXPECT_EQ(mix.getParam(), eq.getMixParam().getParam());
    EXPECT_FLOAT_EQ(mix.getValue(), 1.0f);
    EXPECT_FLOAT_EQ(mix.getDefaultValue(), 1.0f);

    auto& q = *eq.getMidiParam(G::qIndex);
    EXPECT_EQ(q.getIdentifier().toString(), "Q");
    EXPECT_FLOAT_EQ(q.getParamValue(), 0.70710677f);
    EXPECT_NEAR(q.getValue(), 0.5f, 1.0e-4f);
    EXPECT_NEAR(q.convertFrom0to1(0.0f), 0.1f, 1.0e-5f);
    EXPECT_NEAR(q.convertFrom0to1(1.0f), 20.0f, 1.0e-4f);

    const int expected[] = { 21,   25,   34,   47,   65,   88,   118,   155,   199,  253,  317,
                             394,  485,  595,  725,  881,  1068, 1294,  1567,  1899, 2305, 2804,
                             3421, 4189, 5150, 6362, 7901, 9869, 12404, 15695, 20000 };
    for (int k = 0; k < 31; ++k)
    {
        SCOPED_TRACE(k);
        auto& band = *eq.getMidiParam(G::firstBandIndex + k);
        const juce::String hz(expected[k]);
        EXPECT_EQ(band.getIdentifier().toString(), juce::String(k) + "Band" + hz);
        EXPECT_EQ(band.getName(1024), juce::String(k) + "Band " + hz);
        EXPECT_EQ(band.getDisplayName(), "Freq " + hz);
        EXPECT_EQ(band.getUnits(), "dB");
        EXPECT_FLOAT_EQ(band.getParamValue(), 0.0f);
        EXPECT_NEAR(band.getValue(), 0.5f, 1.0e-4f); // 0 dB sits at the middle of -100 .. 20
        EXPECT_NEAR(band.convertFrom0to1(0.0f), -100.0f, 1.0e-3f);
        EXPECT_NEAR(band.convertFrom0to1(1.0f), 20.0f, 1.0e-3f);
        // The top band has no crossover above it. Its label is the 20000 Hz end of the range, so
        // only bands 0 to 29 are compared with crossoverFrequency.
        if (k < 30)
        {
            EXPECT_EQ((int) G::crossoverFrequency(k + 1, 31), expected[k]);
        }
    }
}

TEST(GraphicEQProcessor, SetGainReachesItsBandAndIgnoresOthers)
{
    G eq(31);
    eq.setGain(3, -12.0f);
    EXPECT_FLOAT_EQ(eq.getMidiParam(G::firstBandIndex + 3)->getParamValue(), -12.0f);
    for (int band : { -1, 31, 1000 })
        eq.setGain(band, -50.0f);
    for (int i = 0; i < eq.getNumParams(); ++i)
        if (i != G::firstBandIndex + 3)
        {
            EXPECT_NE(eq.getMidiParam(i)->getParamValue(), -50.0f) << i;
        }
    // Q is checked for its exact value because its range of 0.1 to 20 cannot hold -50: a stray
    // write would be clipped and slip past the inequality in the loop.
    EXPECT_FLOAT_EQ(eq.getMidiParam(G::qIndex)->getParamValue(), G::defaultQ);
}

TEST(GraphicEQProcessor, OneBandScalesTheInputAndSilentBandsGiveExactSilence)
{
    {
        G one(1);
        one.setGain(0, -6.0f);
        EffectHarness harness(one);
        harness.prepare(48000.0, 256);
        warmUp(harness);
        const float g = std::pow(10.0f, -0.3f);
        harness.processBlocks(
            4, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.5f); },
            [&](const juce::AudioBuffer<float>& b, int i) {
                // The block was processed in place, so the input is generated again from the same
                // seed i and scaled by 10^(-6/20), about 0.501.
                juce::AudioBuffer<float> expected(2, 256);
                Signals::whiteNoise(expected, i, 0.5f);
                for (int c = 0; c < 2; ++c)
                    for (int s = 0; s < 256; ++s)
                        ASSERT_NEAR(b.getSample(c, s), g * expected.getSample(c, s), 1.0e-6f);
            });
    }

    G eq(31);
    EffectHarness harness(eq);
    harness.prepare(48000.0, 512);
    warmUp(harness);
    for (int k = 0; k < 31; ++k)
        eq.setGain(k, -100.0f);
    // The ramps down take 10 ms; every block after them is exactly zero.
    harness.processBlocks(2, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.5f); });
    harness.processBlocks(
        4, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.5f); },
        [](const juce::AudioBuffer<float>& b, int) {
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(b.getMagnitude(c, 0, b.getNumSamples()), 0.0f);
        });
}

TEST(GraphicEQProcessor, AGainMoveRampsOverTenMillisecondsAcrossWholeBlocks)
{
    // One band has no filters, so the output is the input times the ramp: on a constant input each block
    // starts at the gain reached by the one before. 480 steps at 48 kHz: 128-sample blocks fall by 128/480.
    struct Case
    {
        int block;
        std::vector<float> blockStarts; // then zero from the next block on
    };
    // With 128-sample blocks the gains at the block starts are 1, 0.733, 0.467 and 0.2. After
    // three blocks 96 of the 480 steps remain, less than a block, so the fourth falls from 0.2 to
    // 0 over its full 128 samples. A 512-sample block outlasts the ramp and goes from 1 to 0 in
    // one line.
    const Case cases[] = { { 128, { 1.0f, 1.0f - 128.0f / 480.0f, 1.0f - 256.0f / 480.0f, 1.0f - 384.0f / 480.0f } },
                           { 512, { 1.0f } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.block);
        G eq(1);
        EffectHarness harness(eq);
        harness.prepare(48000.0, c.block);
        warmUp(harness, [](juce::AudioBuffer<float>& b, int) { fillDc(b, 0.5f); });
        eq.setGain(0, -100.0f);
        std::vector<std::vector<float>> out;
        // One block more than the listed starts, so that out.back() is the first block after the
        // ramp and has to be entirely zero.
        harness.processBlocks((int) c.blockStarts.size() + 1, [](juce::AudioBuffer<float>& b, int) { fillDc(b, 0.5f); },
                              [&](const juce::AudioBuffer<float>& b, int) {
                                  out.emplace_back(b.getReadPointer(1), b.getReadPointer(1) + b.getNumSamples());
                              });
        for (size_t k = 0; k < c.blockStarts.size(); ++k)
        {
            const float g0 = c.blockStarts[k];
            // The end of one block is the start of the next, and the last listed block ends at
            // zero. In the first 128-sample block, sample 68 is therefore 0.5 * (1 - 68 / 480),
            // about 0.429.
            const float g1 = k + 1 < c.blockStarts.size() ? c.blockStarts[k + 1] : 0.0f;
            for (int i = 0; i < c.block; i += 17)
                EXPECT_NEAR(out[k][(size_t) i], 0.5f * (g0 + (float) i * (g1 - g0) / (float) c.block), 1.0e-5f)
                    << "block " << k << ", sample " << i;
        }
        for (float v : out.back())
            ASSERT_EQ(v, 0.0f);
    }
}

TEST(GraphicEQProcessor, AtZeroDecibelsItSoundsLikeItsSumOfCrossoverPairs)
{
    // Not flat by design: neighbouring second-order pairs add to about +3 dB between crossovers.
    std::vector<double> frequencies;
    // Twenty frequencies at equal ratios from 20 Hz to about 16.3 kHz; the factor 0.97 in the
    // exponent stops the sweep short of 20 kHz.
    for (int i = 0; i < 20; ++i)
        frequencies.push_back(20.0 * std::pow(1000.0, i / 19.0 * 0.97));
    for (double hz : frequencies)
    {
        SCOPED_TRACE(hz);
        G eq(31);
        EXPECT_NEAR(measuredGainDb(eq, 48000.0, hz), analyticGainDb(31, 48000.0, G::defaultQ, hz), 0.1);
    }

    struct Point
    {
        double rate, hz, db;
    };
    // Fixed values tie down the formula as well as the effect, which could otherwise drift
    // together unnoticed. The two rows at 17500 Hz show that the response near the top depends on
    // the sample rate.
    const Point points[] = { { 48000.0, 1000.0, 3.12 },
                             { 48000.0, 1410.0, 3.17 },
                             { 48000.0, 10000.0, 0.89 },
                             { 48000.0, 17500.0, -14.9 },
                             { 44100.0, 17500.0, -11.8 } };
    for (const auto& p : points)
    {
        SCOPED_TRACE(p.hz);
        EXPECT_NEAR(analyticGainDb(31, p.rate, G::defaultQ, p.hz), p.db, 0.05);
        G eq(31);
        EXPECT_NEAR(measuredGainDb(eq, p.rate, p.hz), p.db, 0.1);
    }
}

// Runs the effect and a sample-by-sample reference side by side through a change of Q. The worst
// difference stays tiny only if the old design is used until the message loop has run, the new one
// starts on the next block, and filter states and band gains carry over.
TEST(GraphicEQProcessor, AutomatedQIsDesignedOnTheMessageThreadKeepingStatesAndGains)
{
    // The reference: JUCE's own filters, one low-pass and high-pass pair per band, whose coefficient sets are
    // replaced in place (states kept) at the block where the new design reaches the audio thread.
    constexpr int bands = 31, block = 256;
    constexpr double rate = 48000.0;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    std::vector<juce::dsp::IIR::Filter<float>> lowPass(bands), highPass(bands);
    const auto design = [&](float q) {
        for (int k = 0; k < bands; ++k)
        {
            if (k + 1 < bands)
                lowPass[(size_t) k].coefficients = Coefficients::makeLowPass(rate, G::crossoverFrequency(k + 1, bands),
                                                                             q);
            if (k > 0)
                highPass[(size_t) k].coefficients = Coefficients::makeHighPass(rate, G::crossoverFrequency(k, bands),
                                                                               q);
        }
    };
    design(G::defaultQ);
    const float cut = std::pow(10.0f, -0.6f);
    // Must be called exactly once per input sample and in order, since each call advances the
    // filter states. Band 10 alone is scaled, by 10^(-12/20), about 0.251, to match the gain set
    // on the effect.
    const auto reference = [&](float x) {
        float sum = 0.0f;
        for (int k = 0; k < bands; ++k)
        {
            float v = x;
            if (k + 1 < bands)
                v = lowPass[(size_t) k].processSample(v);
            if (k > 0)
                v = highPass[(size_t) k].processSample(v);
            sum += (k == 10 ? cut : 1.0f) * v;
        }
        return sum;
    };

    G eq(bands);
    // Set before prepare and followed by the warm-up, so that the gain has settled by the time
    // samples are compared.
    eq.setGain(10, -12.0f);
    EffectHarness harness(eq);
    harness.prepare(rate, block);
    const int designs = eq.getDesignCount();

    juce::Random random(21);
    std::vector<float> input;
    const auto noise = [&](juce::AudioBuffer<float>& b, int) {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            input.push_back(0.5f * random.nextFloat() - 0.25f);
            b.setSample(0, i, input.back());
            b.setSample(1, i, input.back());
        }
    };
    float worst = 0.0f;
    const auto compare = [&](const juce::AudioBuffer<float>& b, int) {
        // The fill callback has already appended this block's samples, so the block's input begins
        // that many places before the end of the record.
        const size_t first = input.size() - (size_t) b.getNumSamples();
        for (int i = 0; i < b.getNumSamples(); ++i)
            worst = juce::jmax(worst, std::abs(b.getSample(0, i) - reference(input[first + (size_t) i])));
    };

    // The framework's opening fade first (a silent input leaves the reference's states at rest).
    warmUp(harness);
    harness.processBlocks(40, noise, compare);
    automate(*eq.getMidiParam(G::qIndex), 4.0f);
    // Two blocks run between the parameter write and pump. The reference still has its old
    // coefficients here, so an early switch would show up as a difference as well as in the design
    // count.
    harness.processBlocks(2, noise, compare); // the audio thread goes on with the design it has
    EXPECT_EQ(eq.getDesignCount(), designs) << "designed off the message thread";
    pump();
    EXPECT_EQ(eq.getDesignCount(), designs + 1);
    // Placed after pump and before the next block, so both sides change coefficients at the same
    // sample.
    design(4.0f);
    harness.processBlocks(40, noise, compare);

    EXPECT_LT(worst, 2.0e-5f);
    EXPECT_FLOAT_EQ(eq.getMidiParam(G::firstBandIndex + 10)->getParamValue(), -12.0f);
}

// Before prepare there is no sample rate to design for, so a change of Q is only stored.
// Preparation then makes a single design, and the last comparison shows that it uses the stored Q
// of 8 and not the default.
TEST(GraphicEQProcessor, AQChangeBeforePreparationDesignsNothingAndTheFirstBlockIsFinite)
{
    G eq(31);
    automate(*eq.getMidiParam(G::qIndex), 8.0f);
    pump();
    EXPECT_EQ(eq.getDesignCount(), 0);
    EXPECT_EQ(eq.getPublishedCrossover(1).lowPass.b0, 1.0f); // still the pass-through it was built with

    EffectHarness harness(eq); // checks the first block for non-finite samples
    harness.prepare(44100.0, 512);
    EXPECT_EQ(eq.getDesignCount(), 1);
    harness.processBlocks(1, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.5f); });
    const auto lp = juce::dsp::IIR::Coefficients<float>::makeLowPass(44100.0, G::crossoverFrequency(1, 31), 8.0f);
    EXPECT_NEAR(eq.getPublishedCrossover(1).lowPass.b0, lp->getRawCoefficients()[0], 1.0e-9f);
}

TEST(GraphicEQProcessor, SteadyBlocksAllocateNothingBeforeAndAfterARateChange)
{
    // The harness counts allocations in every block, the first after each preparation included; moving
    // gains keep the ramps and the silent-band skip at work.
    G eq(31);
    EffectHarness harness(eq);
    juce::Random random(4);
    // The same effect is prepared three times, with the block size going up to 1024 and then down
    // to 64, so each change of rate or size is followed by counted blocks.
    for (const auto& [rate, block] :
         { std::pair { 48000.0, 512 }, std::pair { 96000.0, 1024 }, std::pair { 44100.0, 64 } })
    {
        harness.prepare(rate, block);
        harness.processBlocks(50, [&](juce::AudioBuffer<float>& b, int i) {
            // Values here are normalised, so 0 means -100 dB. About a third of the bands fall
            // silent in any block while the others move to random gains.
            for (int k = 0; k < 31; ++k)
                eq.getMidiParam(G::firstBandIndex + k)->setValue(random.nextInt(3) == 0 ? 0.0f : random.nextFloat());
            Signals::whiteNoise(b, i, 0.5f);
        });
    }
}

// One thread processes audio and writes Q while the test's own thread runs the message loop, so
// redesigns happen during playback. Q changes on every fifth block, 80 times in 400 blocks.
TEST(GraphicEQThreads, QAutomatedFromTheAudioThreadWhilePlayingIsRedesignedCleanly)
{
    G eq(31);
    EffectHarness harness(eq);
    harness.prepare(48000.0, 256);
    const int designs = eq.getDesignCount();
    std::atomic<bool> done { false };
    // Written by the audio thread and read by the test thread, hence atomic. It takes the value
    // read back from the parameter, which may differ slightly from q after the conversion to 0 to
    // 1 and back.
    std::atomic<float> lastQ { G::defaultQ };

    std::thread audio([&] {
        juce::Random random(12);
        harness.processBlocks(400, [&](juce::AudioBuffer<float>& b, int i) {
            if (i % 5 == 0)
            {
                const float q = 0.1f + 19.9f * random.nextFloat();
                automate(*eq.getMidiParam(G::qIndex), q);
                lastQ = eq.getMidiParam(G::qIndex)->getParamValue();
            }
            Signals::whiteNoise(b, i, 0.25f);
        });
        done = true;
    });
    while (! done)
        pump(2);
    // The thread is joined before the final pump, so no further change of Q can arrive and the
    // last one still waiting is designed before the coefficients are compared.
    audio.join();
    pump(20);

    EXPECT_EQ(harness.getBlocksRun(), 400);
    // Only an increase is required, since several changes of Q may be served by one redesign.
    EXPECT_GT(eq.getDesignCount(), designs);
    const auto lp = juce::dsp::IIR::Coefficients<float>::makeLowPass(48000.0, G::crossoverFrequency(7, 31),
                                                                     juce::jlimit(0.01f, 20.0f, lastQ.load()));
    EXPECT_NEAR(eq.getPublishedCrossover(7).lowPass.b0, lp->getRawCoefficients()[0], 1.0e-9f);
}

TEST(GraphicEQProcessor, AtItsMostResonantItStaysFiniteAndComesBackToSilence)
{
    // Q 20 and +20 dB in every band on full-scale noise, then silence: the harness checks every block for
    // non-finite and subnormal samples, and the silence must come back to zero.
    for (double rate : { 44100.0, 192000.0 })
    {
        SCOPED_TRACE(rate);
        G eq(31);
        eq.getMidiParam(G::qIndex)->setParamValue(20.0f);
        for (int k = 0; k < 31; ++k)
            eq.setGain(k, 20.0f);
        EffectHarness harness(eq);
        harness.prepare(rate, 512);
        // Two seconds of noise: 172 blocks at 44.1 kHz and 750 at 192 kHz. The silence that
        // follows lasts four times as long, about eight seconds.
        const int blocks = (int) (2.0 * rate / 512);
        harness.processBlocks(blocks, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, 7 + i, 1.0f); });
        // Starts above zero so that the final check cannot pass unless the callback has run. Each
        // block overwrites it, so only the last block has to be silent.
        float last = 1.0f;
        // The 21 Hz crossover at Q 20 rings for seconds before its states fall to the subnormal range.
        harness.processBlocks(4 * blocks, {}, [&](const juce::AudioBuffer<float>& b, int) {
            last = b.getMagnitude(0, b.getNumSamples());
        });
        EXPECT_EQ(last, 0.0f);
    }
}
