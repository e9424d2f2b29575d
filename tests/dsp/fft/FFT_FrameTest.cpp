/*
 * Checks one analysis frame: its sizes, its statistics records, and the steps that derive bins,
 * mel bands, cepstral coefficients, an onset position and a grain. A test fills a frame through
 * setSpectrum() or setTimeData(), or writes its arrays directly, and then runs the derived step.
 * The change steps also need a second frame that stands for the past. Expected values are worked
 * out by hand or come from shapes whose transform is known. Several checks pin what a step leaves
 * unwritten.
 */
#include "dsp/fft/FFT_Frame.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Stats = FFT_Frame::FrameStats;

juce::Array<float> arrayOf(std::initializer_list<float> values) { return juce::Array<float>(values); }

// Fields 3, 4, 12, 13, 15 and 16 start at -1, 7, 8 and 18 at -100, the rest at 0.
void expectInitial(const Stats& s)
{
    // The record is walked as a flat run of floats from sum, so sum has to stay the first field
    // and the index lists follow the order of declaration. A new field needs a new count here and
    // in the size assertion below.
    const float* f = &s.sum;
    for (int i = 0; i < 23; ++i)
    {
        const bool minusOne = i == 3 || i == 4 || i == 12 || i == 13 || i == 15 || i == 16;
        const bool floor = i == 7 || i == 8 || i == 18;
        EXPECT_EQ(f[i], minusOne ? -1.0f : (floor ? -100.0f : 0.0f)) << "field " << i;
    }
}

// startSample moves the phase on, so two calls whose starts differ by a hop see the same
// continuous sine through two windows.
juce::Array<float> sineOf(double cyclesPerSample, int n, int startSample)
{
    juce::Array<float> x;
    for (int i = 0; i < n; ++i)
        x.add((float) std::sin(2.0 * juce::MathConstants<double>::pi * cyclesPerSample * (startSample + i) + 0.3));
    return x;
}
} // namespace

TEST(FFT_Frame, ANewFrameHasItsSizesAndInitialRecords)
{
    // Both records must consist of floats without padding. expectInitial() relies on this when it
    // indexes the fields.
    static_assert(sizeof(Stats) == 23 * sizeof(float));
    static_assert(sizeof(FFT_Bin) == 5 * sizeof(float));
    FFT_Frame frame(1024);
    EXPECT_EQ(frame.spectrum.size(), 1024);
    EXPECT_EQ(frame.bins.size(), 1024);
    // The time arrays hold twice the resolution, 2 * 1024, and the change spectrum half of it.
    EXPECT_EQ(frame.timeData.size(), 2048);
    EXPECT_EQ(frame.onsetCurve.size(), 2048);
    EXPECT_EQ(frame.changeSpectrum.size(), 512);
    EXPECT_EQ(frame.melSpectrum.size(), 128);
    EXPECT_EQ(frame.melPhase.size(), 128);
    EXPECT_EQ(frame.mfcc.size(), 64);
    EXPECT_EQ(frame.mfccChange.size(), 64);
    EXPECT_TRUE(frame.isEmpty);
    EXPECT_FALSE(frame.grainReady);
    EXPECT_EQ(frame.onsetSample, 0);
    for (const auto& v : frame.spectrum)
        ASSERT_EQ(v, std::complex<float>());
    for (const auto& b : frame.bins)
        ASSERT_TRUE(b.magnitude == 0.0f && b.phase == 0.0f && b.magnitudeChange == 0.0f && b.phaseChange == 0.0f
                    && b.phaseDeviation == 0.0f);
    for (float v : frame.timeData)
        ASSERT_EQ(v, 0.0f);
    for (const auto* s : { &frame.spectrumStats, &frame.changeStats, &frame.grainStats, &frame.melStats,
                           &frame.melChangeStats, &frame.mfccStats, &frame.mfccChangeStats })
        expectInitial(*s);
}

TEST(FFT_Frame, GeneralStatisticsOfSmallArrays)
{
    Stats s;
    auto values = arrayOf({ 1.0f, 3.0f, 2.0f });
    // For 1, 3, 2 the energy is 1 + 9 + 4 = 14 and the mean 2, so the variance is 14 / 3 - 4 = 2 /
    // 3. The centroid weighs each index by its value: (0 * 1 + 1 * 3 + 2 * 2) / 6 = 7 / 6.
    FFT_Frame::refreshStats(values, s);
    EXPECT_FLOAT_EQ(s.sum, 6.0f);
    EXPECT_FLOAT_EQ(s.maximum, 3.0f);
    EXPECT_EQ(s.maximumIndex, 1.0f);
    EXPECT_FLOAT_EQ(s.minimum, 1.0f);
    EXPECT_EQ(s.minimumIndex, 0.0f);
    EXPECT_FLOAT_EQ(s.energy, 14.0f);
    EXPECT_FLOAT_EQ(s.norm, std::sqrt(14.0f));
    EXPECT_FLOAT_EQ(s.variance, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(s.centroid, 7.0f / 6.0f);
    EXPECT_FLOAT_EQ(s.levelDb, 20.0f * std::log10(2.0f * std::sqrt(14.0f) / 3.0f));
    // Mean 2, deviation sqrt(2/3): the mean distance 2/3 over it.
    EXPECT_FLOAT_EQ(s.meanAbsZ, (2.0f / 3.0f) / std::sqrt(2.0f / 3.0f));
    // The flatness is only bounded: the geometric mean of about 1.82 lies under the arithmetic
    // mean of 2, so the ratio in dB is a little below 0.
    EXPECT_GT(s.flatnessDb, -100.0f);
    EXPECT_LT(s.flatnessDb, 0.0f);
    EXPECT_EQ(s.timeSum, 0.0f) << "the general statistic leaves the time fields alone";

    // With a sum and a deviation of zero, the ratios have nothing to divide by. They must come out
    // as 0 or as the -100 dB floor, not as NaN.
    Stats zeros;
    auto silence = arrayOf({ 0.0f, 0.0f, 0.0f });
    FFT_Frame::refreshStats(silence, zeros);
    EXPECT_EQ(zeros.levelDb, -100.0f);
    EXPECT_EQ(zeros.centroid, 0.0f);
    EXPECT_EQ(zeros.spread, 0.0f);
    EXPECT_EQ(zeros.flatnessDb, -100.0f);
    EXPECT_EQ(zeros.meanAbsZ, 0.0f);

    // An empty array has no element to point at, so both indices read -1 and the other checked
    // fields equal their initial values.
    Stats none;
    juce::Array<float> empty;
    FFT_Frame::refreshStats(empty, none);
    EXPECT_EQ(none.minimumIndex, -1.0f);
    EXPECT_EQ(none.maximumIndex, -1.0f);
    EXPECT_EQ(none.meanAbsZ, 0.0f);
    EXPECT_EQ(none.flatnessDb, -100.0f);
    EXPECT_EQ(none.variance, 0.0f);

    Stats time;
    // The time statistic fills its own fields and leaves sum at 0, so one record can hold both
    // kinds.
    FFT_Frame::refreshTimeStats(values, time);
    EXPECT_FLOAT_EQ(time.timeSum, 6.0f);
    EXPECT_FLOAT_EQ(time.timeEnergy, 14.0f);
    EXPECT_FLOAT_EQ(time.timeDeviation, std::sqrt(2.0f / 3.0f));
    EXPECT_EQ(time.sum, 0.0f);
}

TEST(FFT_Frame, SpectrumStatisticsReadTheFirstHalf)
{
    FFT_Frame frame(8);
    juce::Array<std::complex<float>> source;
    // The magnitudes sit in the imaginary parts, so code that read only the real parts would find
    // zeros. The four nines fill the upper half and must not count.
    for (float m : { 1.0f, 3.0f, 0.0f, 3.0f, 9.0f, 9.0f, 9.0f, 9.0f })
        source.add({ 0.0f, m });
    Stats s;
    frame.refreshSpectrumStats(source, s);
    // Only 1, 3, 0 and 3 count: 1 + 9 + 0 + 9 = 19. A single nine let in would already give 100.
    EXPECT_FLOAT_EQ(s.energy, 19.0f);
    EXPECT_FLOAT_EQ(s.maximum, 3.0f);
    EXPECT_EQ(s.maximumIndex, 1.0f) << "the first of two equal maxima";
    EXPECT_FLOAT_EQ(s.sum, 7.0f);
    // Over four values this is 19 / 4 - (7 / 4)^2 = 1.6875.
    EXPECT_FLOAT_EQ(s.variance, (19.0f - 49.0f / 4.0f) / 4.0f);
    EXPECT_EQ(s.minimumIndex, -1.0f) << "not written";
}

TEST(FFT_Frame, ABinCentredSineOneHopLaterHasNoPhaseDeviation)
{
    // Over one hop the sine turns 37 * 256 / 1024 = 9.25 times, so its phase moves by a quarter
    // turn beyond whole turns. The deviation is what remains once this expected advance is taken
    // away.
    constexpr int n = 1024, hop = 256, bin = 37;
    FFTCore engine(n);
    FFT_Frame first(n), second(n);
    // The pairs hold pointers because both frames have to be filled in place for the comparison
    // after the loop.
    for (auto [frame, start] : { std::pair { &first, 0 }, { &second, hop } })
    {
        const auto x = sineOf((double) bin / n, n, start);
        engine.forward(x.begin(), n, true);
        juce::Array<std::complex<float>> spectrum(engine.getResult(), n);
        frame->setSpectrum(spectrum);
    }
    EXPECT_FALSE(second.isEmpty);
    // The hop given here must equal the distance between the two start samples, since the expected
    // phase advance depends on it.
    second.calculateChangeFrom(first, hop);
    const float deviation = second.bins[bin].phaseDeviation;
    // The remainder accepts a deviation of any whole multiple of 2 as none, so the check does not
    // depend on how the value is wrapped.
    EXPECT_NEAR(std::remainder(deviation, 2.0f), 0.0f, 1.0e-3f);
    EXPECT_NEAR(second.bins[bin].magnitudeChange, 0.0f, 1.0e-2f * second.bins[bin].magnitude);
    EXPECT_EQ(second.changeSpectrum[bin], second.bins[bin].magnitudeChange);
    EXPECT_GE(second.bins[bin].phaseChange, 0.0f);
    EXPECT_LT(second.bins[bin].phaseChange, 6.2831855f);
}

TEST(FFT_Frame, OnsetFollowsTheStrongestRise)
{
    FFT_Frame frame(512);
    juce::Array<float> constant;
    // A frame of 512 takes 1024 time samples. A constant level has no rise inside it, so the onset
    // stays at 0.
    constant.insertMultiple(0, 0.5f, 1024);
    frame.setTimeData(constant);
    frame.calculateOnsetSample();
    EXPECT_EQ(frame.onsetSample, 0);

    // Step 1 is the earliest jump that still has a quiet sample before it; 700 lies beyond the
    // frame's resolution of 512, so the search has to cover all the time samples.
    for (int step : { 1, 300, 700 })
    {
        juce::Array<float> x;
        x.insertMultiple(0, 0.0f, 1024);
        for (int i = step; i < 1024; ++i)
            x.set(i, 0.8f);
        frame.setTimeData(x);
        frame.calculateOnsetSample();
        EXPECT_NEAR(frame.onsetSample, step, 1) << step;
        EXPECT_GT(frame.onsetCurve[frame.onsetSample], 0.0f);
    }

    // The frame still holds the onset near 700 from the last step, so this shows that silence sets
    // it back to 0.
    juce::Array<float> silence;
    silence.insertMultiple(0, 0.0f, 1024);
    frame.setTimeData(silence);
    frame.calculateOnsetSample();
    EXPECT_EQ(frame.onsetSample, 0);
}

TEST(FFT_Frame, CepstrumOfACosineMelShapeIsOneCoefficient)
{
    FFTCore engine(256);
    FFT_Frame frame(1024);
    juce::Array<float> mel, work;
    juce::Array<std::complex<float>> workSpectrum;
    // This is the tenth basis shape of a type II cosine transform. Its squares sum to 128 / 2 =
    // 64, and the expected 128 shows that the coefficients carry a factor of 2. The shapes are
    // orthogonal, so the other coefficients vanish.
    for (int n = 0; n < 128; ++n)
        mel.add((float) std::cos(juce::MathConstants<double>::pi * 10.0 * (n + 0.5) / 128.0));
    // The flag chooses the target: false writes mfcc, true writes mfccChange. The work arrays
    // start out empty, so the caller need not size them.
    frame.calculateMFCC(engine, mel, false, work, workSpectrum);
    ASSERT_EQ(frame.mfcc.size(), 64);
    EXPECT_EQ(frame.mfcc[0], 0.0f);
    EXPECT_NEAR(frame.mfcc[10], 128.0f, 0.01f);
    for (int k = 1; k < 64; ++k)
    {
        if (k != 10)
        {
            EXPECT_LT(std::abs(frame.mfcc[k]), 1.0e-3f) << k;
        }
    }
    // The outlier count goes with the engine, not the coefficients: 64 for the 256 engine here,
    // 256 for the 1024 engine in the next test.
    EXPECT_EQ(frame.mfccOutliers.size(), 64);
    EXPECT_TRUE(frame.mfccOutliers[10]);
    EXPECT_FALSE(frame.mfccOutliers[20]);
    EXPECT_EQ(frame.mfccChange[10], 0.0f) << "the first set only";

    frame.calculateMFCC(engine, mel, true, work, workSpectrum);
    EXPECT_NEAR(frame.mfccChange[10], 128.0f, 0.01f);
}

TEST(FFT_Frame, OversizedInputsStayWithinTheFrame)
{
    // Twice the values into a 1024 frame: only 1024 are taken.
    FFT_Frame frame(1024);
    juce::Array<std::complex<float>> source;
    // Each value equals its own index, so a magnitude tells which source value reached a bin.
    for (int i = 0; i < 2048; ++i)
        source.add({ (float) i, 0.0f });
    frame.setSpectrum(source);
    EXPECT_EQ(frame.getResolution(), 1024);
    EXPECT_EQ(frame.spectrum[1023], std::complex<float>(1023.0f, 0.0f));
    EXPECT_FLOAT_EQ(frame.bins[511].magnitude, 511.0f);

    // A shorter source shrinks the frame to it.
    juce::Array<std::complex<float>> shorter(source.begin(), 256);
    frame.setSpectrum(shorter);
    EXPECT_EQ(frame.getResolution(), 256);
    EXPECT_EQ(frame.timeData.size(), 512);

    // Copies between resolutions take the smaller size of each array.
    FFT_Frame large(4096), small(1024);
    FFTCore engine(4096);
    // All 8192 time samples are 0.25, so the grain's time sum is 2048.
    large.timeData.fill(0.25f);
    large.buildGrain(engine);
    EXPECT_TRUE(large.grainReady);
    EXPECT_FLOAT_EQ(large.grainStats.timeSum, 0.25f * 8192.0f);
    // The target keeps its own size and takes the first 2048 of 8192 time samples. No spectrum was
    // ever set on it, so the copy alone turns isEmpty off.
    small.copyFrom(&large);
    EXPECT_EQ(small.timeData.size(), 2048);
    EXPECT_EQ(small.timeData[2047], 0.25f);
    EXPECT_EQ(small.grain.size(), 4096);
    EXPECT_FALSE(small.isEmpty);
    large.copyFrom(&small);
    EXPECT_EQ(large.timeData.size(), 8192);

    // A 1024 engine on 128 mel bands reads zeros beyond them and writes 63 coefficients.
    juce::Array<float> work;
    juce::Array<std::complex<float>> workSpectrum;
    FFTCore wide(1024);
    small.calculateMFCC(wide, small.melSpectrum, false, work, workSpectrum);
    EXPECT_EQ(small.mfcc.size(), 64);
    EXPECT_EQ(small.mfccOutliers.size(), 256);

    // An engine larger than the grain reads zeros beyond it.
    FFT_Frame tiny(16);
    // The grain spectrum keeps twice the frame's resolution, 32, although the engine works on 4096
    // points.
    tiny.buildGrain(engine);
    EXPECT_EQ(tiny.grainSpectrum.size(), 32);
}

TEST(FFT_Frame, MelSpectrumAndChange)
{
    constexpr int n = 4096;
    FFTCore engine(n);
    FFT_Frame frame(n), previous(n);
    const auto x = sineOf(1000.0 / 48000.0, n, 0);
    engine.forward(x.begin(), n, true);
    juce::Array<std::complex<float>> spectrum(engine.getResult(), n);
    frame.setSpectrum(spectrum);
    frame.calculateMelSpectrum(500, 48000.0f); // more bands than the frame has: 128 are made
    EXPECT_GT(frame.melStats.maximum, 0.0f);
    EXPECT_EQ(frame.melStats.maximum, frame.melSpectrum[(int) frame.melStats.maximumIndex]);

    // This frame never received a spectrum, so its bands come from silence and serve as the past.
    previous.calculateMelSpectrum(128, 48000.0f);
    // The time energies are planted by hand to show that the change record takes their difference,
    // 3 - 1 = 2.
    frame.melStats.timeEnergy = 3.0f;
    previous.melStats.timeEnergy = 1.0f;
    frame.calculateMelChange(previous, 0.0f);
    EXPECT_FLOAT_EQ(frame.melChange[20], frame.melSpectrum[20] - previous.melSpectrum[20]);
    EXPECT_FLOAT_EQ(frame.melChangeStats.timeEnergy, 2.0f);

    juce::Array<std::complex<float>> products;
    // Correlating the frame with itself gives the squares of melChange, so calculateMelChange()
    // has to run first.
    frame.calculateMelXCorrelation(frame, products);
    EXPECT_EQ(products.size(), 128);
    EXPECT_FLOAT_EQ(products[20].real(), frame.melChange[20] * frame.melChange[20]);

    // Against a frame of another mel size nothing changes.
    FFT_Frame other(n);
    other.set_FFT_Res(n, 64);
    // Both values are copies taken before the call, so they show whether the mismatch of 64 and
    // 128 bands left the frame untouched.
    const auto before = frame.melChange;
    const auto stats = frame.melChangeStats.energy;
    frame.calculateMelChange(other, 0.0f);
    EXPECT_EQ(frame.melChange, before);
    EXPECT_EQ(frame.melChangeStats.energy, stats);
}

TEST(FFT_Frame, MedianSmoothingAndCorrelations)
{
    FFT_Frame frame(8);
    juce::Array<std::complex<float>> source;
    for (float m : { 1.0f, 9.0f, 2.0f, 3.0f, 100.0f, 4.0f, 5.0f, 6.0f })
        source.add({ m, 0.0f });
    frame.setSpectrum(source);
    frame.applyMedianFilter(3);
    EXPECT_EQ(frame.spectrum[0].real(), 5.0f) << "two values at the edge: their mean";
    // The window holds 1, 9, 2 with the median 2. Had index 0 already been replaced by 5, the
    // median would be 5, so the filter must read unfiltered values throughout.
    EXPECT_EQ(frame.spectrum[1].real(), 2.0f);
    EXPECT_EQ(frame.spectrum[4].real(), 4.0f);
    frame.applyMedianFilter(1);
    EXPECT_EQ(frame.spectrum[4].real(), 4.0f) << "windows of one value leave it alone";

    FFTCore engine(8);
    FFT_Frame a(8), b(8);
    // A single unit impulse has magnitude 1 at every index wherever it sits, and its position
    // shows only in the phase. Products of two such spectra therefore have magnitude 1 as well.
    a.timeData.set(0, 1.0f);
    b.timeData.set(1, 1.0f);
    a.buildGrain(engine);
    b.buildGrain(engine);
    const auto& cross = a.calculateCrossCorrelation(b);
    EXPECT_EQ(cross.size(), 16);
    EXPECT_NEAR(std::abs(cross[3]), 1.0f, 1.0e-6f);
    const auto& convolution = a.calculateConvolution(b);
    EXPECT_NEAR(std::abs(convolution[3]), 1.0f, 1.0e-6f);
}
