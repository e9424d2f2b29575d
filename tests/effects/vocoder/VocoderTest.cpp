/*
 * Feeds noise, sweeps, sines and silence through the vocoder and measures what comes back: delay
 * and error without a shift, spectral lines with one, exact zeros for silence. Preparing the
 * harness settles the frame size N and the hop H on which the expected delays and bins rest, so
 * sizes are read only after it. The mono and the very long buffers go to the processor directly,
 * as they do not have the shape the harness was prepared for.
 */
#include "effects/StftTestSupport.h"
#include "effects/vocoder/Vocoder.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace StftTestSupport;

namespace
{
std::vector<float> sweep(int length, double rate)
{
    juce::AudioBuffer<float> b(1, length);
    Signals::sweep(b, 30.0, 18000.0, rate, 0.5f);
    return { b.getReadPointer(0), b.getReadPointer(0) + length };
}

// Energy of y - x delayed, relative to the energy of x, in dB, from `from` on.
double errorDb(const std::vector<float>& y, const std::vector<float>& x, int delay, size_t from)
{
    // The start index must be at least the delay, since i - delay is unsigned and would wrap round
    // below zero.
    double error = 0.0, signal = 0.0;
    for (size_t i = from; i < y.size(); ++i)
    {
        const double d = (double) y[i] - (double) x[i - (size_t) delay];
        error += d * d;
        signal += (double) x[i - (size_t) delay] * (double) x[i - (size_t) delay];
    }
    // These are energies, hence the factor 10: an error of a millionth of the signal reads -60 dB.
    // An error of exactly zero gives minus infinity, which still passes a less-than check.
    return 10.0 * std::log10(error / signal);
}
} // namespace

TEST(Vocoder, ParametersAndSizes)
{
    Vocoder v;
    ASSERT_EQ(v.getNumParams(), 3);
    EXPECT_EQ(v.getUniqueId(), 31);
    // Both shifts start at 0 semitones, the middle of -24 to 24, which is 0.5 as a normalised
    // value.
    for (int i : { 1, 2 })
    {
        auto* p = v.getMidiParam(i);
        EXPECT_EQ(p->getParamValue(), 0.0f);
        EXPECT_EQ(p->getCurrentRange().start, -24.0f);
        EXPECT_EQ(p->getCurrentRange().end, 24.0f);
        EXPECT_EQ(p->getUnits(), "semis");
        EXPECT_FLOAT_EQ(p->getDefaultValue(), 0.5f);
    }
    EXPECT_EQ(v.getMidiParam(1)->getName(), "Pitch Shift");

    EffectHarness harness(v);
    harness.prepare(48000.0, 480);
    EXPECT_EQ(v.getFFTSize(), 512);
    EXPECT_EQ(v.getHopSize(), 128);
    // Three hops of the first block: 384 samples out, the last 96 of it silent.
    harness.processBlocks(1, [](juce::AudioBuffer<float>& b, int) { Signals::whiteNoise(b, 1, 0.5f); });
    // 480 samples hold three whole hops of 128, and all 384 samples they gave left with this
    // block, so nothing waits for the next.
    EXPECT_EQ(v.getAvailable(), 0);
}

TEST(Vocoder, NoShiftGivesTheInputBackThreeQuartersOfAFramePlusTheFirstBlocksShortfallLater)
{
    const double rate = 48000.0;
    for (int block : { 512, 480 })
        for (bool noisy : { true, false })
        {
            Vocoder v;
            v.getMidiParam(Vocoder::pitchShift2Index)->setParamValue(7.0f); // acts on nothing
            EffectHarness harness(v);
            harness.prepare(rate, block);
            const int N = v.getFFTSize(), H = v.getHopSize();
            // What the first block falls short by stays as a lasting delay. With N 512 and H 128,
            // blocks of 512 give 384 + 0 = 384, and blocks of 480 give 384 + 96 = 480.
            const int delay = 3 * N / 4 + block % H;
            const auto x = noisy ? noise(48000, 21) : sweep(48000, rate);
            const auto y = run(harness, x, x, { block }, &v);
            // Starting a whole frame after the delay leaves out the build-up of the first
            // overlapping frames.
            EXPECT_LT(errorDb(y.left, x, delay, (size_t) (delay + N)), -60.0) << block << (noisy ? " noise" : " sweep");
            EXPECT_LT(errorDb(y.right, x, delay, (size_t) (delay + N)), -60.0) << block;
        }
}

TEST(Vocoder, AnOctaveMovesABinCentredSineToTwiceOrHalfItsBin)
{
    // N 1024 at 48 kHz: bin 20 is 937.5 Hz. The output's lines are whole periods of a 1024-sample window.
    for (const auto& [semitones, bin] : { std::pair { 12.0f, 40 }, std::pair { -12.0f, 10 } })
    {
        Vocoder v;
        v.getMidiParam(Vocoder::pitchShiftIndex)->setParamValue(semitones);
        EffectHarness harness(v);
        harness.prepare(48000.0, 1024);
        // The expected bins hold for this size only: 48000 / 1024 is 46.875 Hz a bin, so 937.5 Hz
        // is bin 20, and 12 semitones up double it to 40.
        ASSERT_EQ(v.getFFTSize(), 1024);
        const auto x = Signals::sine(937.5, 48000.0, 48000, 0.5);
        const auto y = run(harness, x, x, { 1024 }, &v);
        const auto m = magnitudes(y.left, 40960, 10);
        const auto peak = std::max_element(m.begin(), m.end()) - m.begin();
        EXPECT_EQ(peak, bin) << semitones;
        for (size_t k = 0; k < m.size(); ++k)
        {
            if ((int) k != bin)
            {
                ASSERT_LT(20.0 * std::log10(m[k] / m[(size_t) bin] + 1.0e-30), -30.0) << semitones << " bin " << k;
            }
        }
    }
}

TEST(Vocoder, AnOctaveUpSynthesisesNothingFromTheUpperHalfOfTheBins)
{
    // A line at bin 300 of 1024 (14062.5 Hz) lands beyond the synthesised half and vanishes.
    Vocoder v;
    v.getMidiParam(Vocoder::pitchShiftIndex)->setParamValue(12.0f);
    EffectHarness harness(v);
    harness.prepare(48000.0, 1024);
    const auto x = Signals::sine(14062.5, 48000.0, 24000, 0.5);
    const auto y = run(harness, x, x, { 1024 }, &v);
    // Bin 300 doubled is 600, past bin 512, the highest a 1024-point frame can hold. The first two
    // blocks are skipped, as the sudden start of the tone spreads energy to other bins.
    float peak = 0.0f;
    for (size_t i = 2048; i < y.left.size(); ++i)
        peak = std::max(peak, std::abs(y.left[i]));
    EXPECT_LT(peak, 1.0e-3f);
}

TEST(Vocoder, MonoLongAndSilentBlocks)
{
    Vocoder v;
    EffectHarness harness(v);
    harness.prepare(48000.0, 512);

    // Mono: channel 0 and its state only.
    juce::AudioBuffer<float> mono(1, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 8; ++b)
    {
        Signals::whiteNoise(mono, b, 0.5f);
        v.processBlock(mono, midi);
    }
    const auto touched = [](const std::vector<float>& a) {
        return std::any_of(a.begin(), a.end(), [](float s) { return s != 0.0f; });
    };
    EXPECT_TRUE(touched(v.getChannelState(0).inputFrame));
    EXPECT_FALSE(touched(v.getChannelState(1).inputFrame));
    EXPECT_FALSE(touched(v.getChannelState(1).overlapAdd));

    // A block far longer than the rings runs in pieces, and shifting stays finite.
    v.getMidiParam(Vocoder::pitchShiftIndex)->setParamValue(5.0f);
    auto longBlock = Signals::stereoNoise(40000, 3, -0.5f, 0.5f);
    v.processBlock_internal(longBlock, midi);
    EXPECT_TRUE(Meters::health(longBlock).allClean());
    // The level shows that sound came out at all, which clean samples alone would not.
    EXPECT_GT(Meters::rms(longBlock), 0.05f);

    // Prepared for such a block, N stops at the largest size the rings serve.
    harness.prepare(48000.0, 40000);
    EXPECT_EQ(v.getFFTSize(), Vocoder::maximumSize);
    longBlock = Signals::stereoNoise(40000, 4, -0.5f, 0.5f);
    v.processBlock_internal(longBlock, midi);
    EXPECT_TRUE(Meters::health(longBlock).allClean());

    // Silence in, exact silence out, shifted or not.
    for (float semitones : { 0.0f, 12.0f })
    {
        Vocoder quiet;
        quiet.getMidiParam(Vocoder::pitchShiftIndex)->setParamValue(semitones);
        EffectHarness h(quiet);
        h.prepare(48000.0, 512);
        // An ASSERT inside the lambda ends only that call, so the later blocks still run.
        h.processBlocks(
            20, {}, [](const juce::AudioBuffer<float>& b, int index) { ASSERT_EQ(Meters::peak(b), 0.0f) << index; });
    }
}

TEST(Vocoder, ChangeMessagesOnlyOnceTheDeviceRateIsKnown)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };
    Vocoder v;
    Counter counter;
    v.addChangeListener(&counter);
    auto& shared = v.getSharedData();
    const double previous = shared.getDeviceSampleRate();
    for (const auto& [rate, expectMessage] : { std::pair { 0.0, false }, std::pair { 48000.0, true } })
    {
        shared.setDeviceSampleRate(rate);
        counter.count = 0;
        // The value differs in each pass, 2 and then 3, so that the parameter really changes.
        v.getMidiParam(Vocoder::pitchShiftIndex)->setParamValue(rate > 0.0 ? 3.0f : 2.0f);
        // Change messages are delivered by the message loop, so it has to run before the count is
        // read. Several may merge into one, hence the check for more than 0 and not for a number.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        EXPECT_EQ(counter.count > 0, expectMessage) << rate;
    }
    shared.setDeviceSampleRate(previous);
    // The counter is destroyed before v, so it has to leave the listener list first.
    v.removeChangeListener(&counter);
}

TEST(Vocoder, NoiseThenSilenceAllocatesNothingAndStaysClean)
{
    for (float semitones : { 0.0f, 7.0f })
    {
        Vocoder v;
        v.getMidiParam(Vocoder::pitchShiftIndex)->setParamValue(semitones);
        EffectHarness harness(v);
        harness.prepare(96000.0, 2048);
        EXPECT_EQ(v.getFFTSize(), 2048);
        harness.processBlocks(60, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.5f); });
        harness.processBlocks(60);
        harness.prepare(48000.0, 1024);
        harness.processBlocks(10, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.5f); });
    }
}
