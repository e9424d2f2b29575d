/*
 * Holds one analysis frame and derives its features. setTimeData or setSpectrum fills it;
 * buildGrain then makes a zero-padded spectrum of the time data, and calculateMelSpectrum and
 * calculateMFCC work towards cepstral values, refreshing their stats as they go. The change
 * methods compare this frame with the previous one, whose matching values must be computed first.
 * The products of two grains need buildGrain on both frames and share one result array.
 */
#include "dsp/fft/FFT_Frame.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float pi = 3.1415927f;

// Copies the smaller of the two sizes.
template <typename T>
void copyOver(juce::Array<T>& destination, const juce::Array<T>& source)
{
    std::copy_n(source.begin(), juce::jmin(source.size(), destination.size()), destination.begin());
}

// A resize that leaves no growth reserve: a history keeps 128 frames of up to 2 x 16384 values per array,
// and the array's usual half again on top of each would cost more than a third of its memory.
template <typename T>
void resizeExactly(juce::Array<T>& array, int size)
{
    if (array.size() == size)
        return;
    array.resize(size);
    array.minimiseStorageOverheads();
}

template <typename T>
void fillWith(juce::Array<T>& array, T value)
{
    std::fill(array.begin(), array.end(), value);
}
} // namespace

FFT_Frame::FFT_Frame(int size) { set_FFT_Res(size, defaultMelBands); }

//==== Sizes and copies ================================================================================
void FFT_Frame::set_FFT_Res(int size, int melBins)
{
    // A size of n stands for 2n time samples, n spectrum values and, once in use, 4n grain
    // samples: 1024 means 2048 and 4096. Negative sizes count as 0.
    const int n = juce::jmax(0, size);
    const int m = juce::jmax(0, melBins);
    resizeExactly(timeData, 2 * n);
    resizeExactly(onsetCurve, 2 * n);
    resizeExactly(spectrum, n);
    resizeExactly(changeSpectrum, n / 2);
    resizeExactly(bins, n);
    resizeExactly(melSpectrum, m);
    resizeExactly(melChange, m);
    resizeExactly(melPhase, m);
    resizeExactly(mfcc, m / 2);
    resizeExactly(mfccChange, m / 2);
    // The grain and correlation arrays follow only if they are already in use, so that a frame
    // without a grain spends no memory on them.
    if (! grain.isEmpty())
    {
        resizeExactly(grain, 4 * n);
        resizeExactly(grainSpectrum, 2 * n);
        resizeExactly(grainConjugate, 2 * n);
    }
    if (! correlation.isEmpty())
        resizeExactly(correlation, 2 * n);
    resetContents();
}

void FFT_Frame::clear() { resetContents(); }

// Zeroes the time data and the spectrum; the bins and the mel and cepstral arrays keep their
// values until a calculation writes them.
void FFT_Frame::resetContents()
{
    fillWith(timeData, 0.0f);
    fillWith(spectrum, std::complex<float>());
    grainReady = false;
    onsetSample = 0;
    mfccOutliers.clearQuick();
    isEmpty = true;
}

void FFT_Frame::ensureGrainArrays()
{
    const int n = getResolution();
    if (grain.size() != 4 * n)
        grain.resize(4 * n);
    if (grainSpectrum.size() != 2 * n)
        grainSpectrum.resize(2 * n);
    if (grainConjugate.size() != 2 * n)
        grainConjugate.resize(2 * n);
}

void FFT_Frame::copyFrom(FFT_Frame* other)
{
    if (other == nullptr || other == this)
        return;
    melSpectrum.resize(other->melSpectrum.size());
    melChange.resize(other->melChange.size());
    mfccOutliers = other->mfccOutliers;
    mfccChangeOutliers = other->mfccChangeOutliers;

    copyOver(timeData, other->timeData);
    copyOver(onsetCurve, other->onsetCurve);
    copyOver(spectrum, other->spectrum);
    copyOver(changeSpectrum, other->changeSpectrum);
    position = other->position;
    length = other->length;
    grainReady = other->grainReady;
    // A source without a grain makes this frame allocate none. Grain arrays already here then keep
    // their old values, while grainReady follows the source.
    if (! other->grain.isEmpty())
    {
        ensureGrainArrays();
        copyOver(grain, other->grain);
        copyOver(grainSpectrum, other->grainSpectrum);
        copyOver(grainConjugate, other->grainConjugate);
    }
    copyOver(melSpectrum, other->melSpectrum);
    copyOver(melChange, other->melChange);
    copyOver(melPhase, other->melPhase);
    copyOver(mfcc, other->mfcc);
    copyOver(mfccChange, other->mfccChange);
    onsetSample = other->onsetSample;
    spectrumStats = other->spectrumStats;
    changeStats = other->changeStats;
    grainStats = other->grainStats;
    melStats = other->melStats;
    melChangeStats = other->melChangeStats;
    mfccStats = other->mfccStats;
    mfccChangeStats = other->mfccChangeStats;
    isEmpty = false;
}

void FFT_Frame::setSpectrum(juce::Array<std::complex<float>>& source)
{
    // A shorter source shrinks the frame, which also clears the time data and sets the default
    // number of mel bands. A longer one is cut to the frame's size.
    if (bins.size() > source.size())
        set_FFT_Res(source.size(), defaultMelBands);
    isEmpty = false;
    copyOver(spectrum, source);
    const int filled = juce::jmin(spectrum.size() / 2, source.size(), bins.size());
    constexpr int block = 64;
    float magnitudes[block];
    // Only the lower half of the spectrum gets magnitudes and phases, in blocks that fit the stack
    // buffer: 1024 values fill 512 bins in 8 blocks.
    for (int start = 0; start < filled; start += block)
    {
        const int count = juce::jmin(block, filled - start);
        FFTCore::magnitudes(spectrum.begin() + start, magnitudes, count);
        for (int j = 0; j < count; ++j)
        {
            auto& bin = bins.getReference(start + j);
            bin.magnitude = magnitudes[j];
            bin.phase = std::arg(spectrum[start + j]);
        }
    }
    calculateConjugate();
}

void FFT_Frame::calculateConjugate()
{
    const int n = juce::jmin(grainSpectrum.size(), grainConjugate.size());
    for (int i = 0; i < n; ++i)
        grainConjugate.getReference(i) = std::conj(grainSpectrum[i]);
}

void FFT_Frame::setTimeData(juce::Array<float>& source)
{
    // The source sets the resolution to half its length, and a change of it clears the frame
    // first. An odd last sample is dropped: 4097 samples give 2048.
    if (getResolution() != source.size() / 2)
        set_FFT_Res(source.size() / 2, defaultMelBands);
    isEmpty = false;
    copyOver(timeData, source);
}

//==== Analysis ========================================================================================
void FFT_Frame::calculateOnsetSample()
{
    if (onsetCurve.size() < timeData.size())
        onsetCurve.resize(timeData.size());
    float power = 0.0f, previousRoot = 0.0f, largestRise = 0.0f;
    onsetSample = 0;
    for (int i = 0; i < timeData.size(); ++i)
    {
        const float x = timeData[i];
        // A running mean square that moves 1/64 of the way to each new square. When a constant 1
        // follows silence, its root goes to 0.125 and then to about 0.176, so the first of these
        // samples has the largest rise and becomes the onset.
        power = power - power / 64.0f + x * x / 64.0f;
        const float root = std::sqrt(power);
        const float rise = root - previousRoot;
        previousRoot = root;
        onsetCurve.getReference(i) = rise;
        // The strict comparison keeps the earliest of equal rises, and silence leaves the onset at
        // 0.
        if (rise > largestRise)
        {
            largestRise = rise;
            onsetSample = i;
        }
    }
}

void FFT_Frame::buildGrain(FFTCore& engine)
{
    ensureGrainArrays();
    // The time data fills the first half of the grain and zeros the second. The product of two
    // such spectra then has room for the whole convolution of both signals, which would otherwise
    // wrap round.
    const int copied = juce::jmin(timeData.size(), grain.size());
    std::copy_n(timeData.begin(), copied, grain.begin());
    std::fill(grain.begin() + copied, grain.end(), 0.0f);
    engine.forward(grain.begin(), grain.size(), false);
    engine.copyResult(grainSpectrum.begin(), grainSpectrum.size());
    // Has to follow copyResult, since it reads the new grainSpectrum.
    calculateConjugate();
    refreshTimeStats(grain, grainStats);
    grainReady = true;
}

void FFT_Frame::calculateChangeFrom(FFT_Frame& previous, int hop)
{
    const int n = getResolution();
    if (n >= 2)
    {
        const auto binOf = [](const juce::Array<FFT_Bin>& b, int k) { return k < b.size() ? b[k] : FFT_Bin(); };
        // The advance of a sinusoid at the bin's centre, 2 pi k hop / N modulo 2 pi, from the whole cycles
        // k hop mod N counted in integers (exact, where the float product lost digits for large k x hop) and
        // stepped from bin to bin, which spares two 64-bit divisions a bin.
        const juce::int64 step = ((juce::int64) hop % n + n) % n;
        juce::int64 cycles = 0;
        // One subtraction is enough because step is below n. With n = 1024 and hop = 256, cycles
        // runs 0, 256, 512, 768, 0, and bin 1 is expected to advance by a quarter turn.
        for (int k = 0; k < n / 2; ++k, cycles = cycles + step >= n ? cycles + step - n : cycles + step)
        {
            auto bin = binOf(bins, k);
            const auto before = binOf(previous.bins, k);
            bin.magnitudeChange = bin.magnitude - before.magnitude;
            // Phases lie in -pi .. pi, so the sum is below 4 pi and each subtraction is exact: the same
            // value as fmod, at a fraction of its cost.
            float change = bin.phase - before.phase + twoPi;
            change = change >= twoPi ? change - twoPi : change;
            // The second subtraction covers a difference of a full turn: pi after -pi sums to 4 pi
            // and ends at 0. A phase of -1 after 1 gives about 4.28 and needs none.
            bin.phaseChange = change >= twoPi ? change - twoPi : change;
            const float expected = twoPi * (float) cycles / (float) n;
            // Both terms lie in 0 .. 2 pi and the difference is not wrapped, so the deviation lies
            // between -2 and 2.
            bin.phaseDeviation = (expected - bin.phaseChange) / pi;
            if (k < bins.size())
                bins.getReference(k) = bin;
            if (k < changeSpectrum.size())
                changeSpectrum.getReference(k) = bin.magnitudeChange;
        }
    }
    refreshStats(changeSpectrum, changeStats);
}

void FFT_Frame::applyMedianFilter(int width)
{
    const int n = spectrum.size();
    if (n == 0)
        return;
    // The windows read from this copy, so that values already filtered do not feed into their
    // neighbours.
    const juce::Array<std::complex<float>> original(spectrum);
    // Widths 4 and 5 both give a half of 2 and windows of up to 5 values, cut short at the ends: 3
    // values at k = 0. Widths below 2 change nothing.
    const int half = juce::jmax(0, width / 2);
    std::vector<std::complex<float>> window;
    window.reserve((size_t) (2 * half + 1));
    for (int k = 0; k < n; ++k)
    {
        const int from = juce::jmax(0, k - half);
        const int to = juce::jmin(n, k + half + 1);
        if (to - from < 2)
            continue;
        window.assign(original.begin() + from, original.begin() + to);
        std::sort(window.begin(), window.end(),
                  [](const std::complex<float>& a, const std::complex<float>& b) { return std::abs(a) < std::abs(b); });
        const size_t count = window.size();
        // The order is by magnitude but whole complex values are kept, so an odd window's median
        // brings its own phase along. An even one averages its two middle values, phases included.
        spectrum.getReference(k) = count % 2 == 1 ? window[count / 2]
                                                  : (window[count / 2 - 1] + window[count / 2]) * 0.5f;
    }
}

// Multiplies the two grain spectra with neither conjugated, which in the time domain convolves the
// grains. Values the other frame lacks count as 0. The returned array is overwritten by the next
// call of this method or of calculateConvolution.
juce::Array<std::complex<float>>& FFT_Frame::calculateCrossCorrelation(FFT_Frame& other)
{
    if (correlation.size() < grainSpectrum.size())
        correlation.resize(grainSpectrum.size());
    for (int i = 0; i < grainSpectrum.size(); ++i)
    {
        const auto theirs = i < other.grainSpectrum.size() ? other.grainSpectrum[i] : std::complex<float>();
        correlation.getReference(i) = grainSpectrum[i] * theirs;
    }
    return correlation;
}

// Takes this frame's conjugate instead, which in the time domain correlates the two grains.
juce::Array<std::complex<float>>& FFT_Frame::calculateConvolution(FFT_Frame& other)
{
    if (correlation.size() < grainConjugate.size())
        correlation.resize(grainConjugate.size());
    for (int i = 0; i < grainConjugate.size(); ++i)
    {
        const auto theirs = i < other.grainSpectrum.size() ? other.grainSpectrum[i] : std::complex<float>();
        correlation.getReference(i) = grainConjugate[i] * theirs;
    }
    return correlation;
}

void FFT_Frame::calculateMelSpectrum(int bands, float sampleRate)
{
    fillWith(melSpectrum, 0.0f);
    const int b = juce::jmin(bands, melSpectrum.size(), melPhase.size());
    FFTCore::buildMelSpec(spectrum, melSpectrum.begin(), b, sampleRate, &melPhase, true);
    refreshStats(melSpectrum, melStats);
}

void FFT_Frame::calculateMelChange(FFT_Frame& previous, float)
{
    // Frames with different band counts are not compared: melChange and its stats stay as they
    // were.
    if (melSpectrum.size() != previous.melSpectrum.size())
        return;
    if (melChange.size() != melSpectrum.size())
        melChange.resize(melSpectrum.size());
    // calculateMelSpectrum stores log10 values, so the difference is a ratio: from -2 to -1 is a
    // change of 1, a tenfold rise.
    for (int i = 0; i < melSpectrum.size(); ++i)
        melChange.getReference(i) = melSpectrum[i] - previous.melSpectrum[i];
    refreshStats(melChange, melChangeStats);
    melChangeStats.timeEnergy = melStats.timeEnergy - previous.melStats.timeEnergy;
}

// changeSet selects the whole set of targets: coefficients, stats and outlier flags. work and
// workSpectrum belong to the caller and are overwritten, so mel must not be the same array as
// work.
void FFT_Frame::calculateMFCC(FFTCore& engine, juce::Array<float>& mel, bool changeSet, juce::Array<float>& work,
                              juce::Array<std::complex<float>>& workSpectrum)
{
    auto& target = changeSet ? mfccChange : mfcc;
    auto& stats = changeSet ? mfccChangeStats : mfccStats;
    auto& outliers = changeSet ? mfccChangeOutliers : mfccOutliers;
    fillWith(target, 0.0f);

    // An even-symmetric extension of H mel values to F: its transform, turned by half a sample, is the
    // type-II cosine transform of the mel values (unnormalised, factor 2).
    const int f = engine.getSize();
    const int h = f / 2;
    workSpectrum.resize(f);
    work.resize(2 * f);
    fillWith(work, 0.0f);
    // With f = 8 the four mel values a b c d become a b c d d c b a; missing ones count as 0.
    for (int i = 0; i < h; ++i)
    {
        const float value = i < mel.size() ? mel[i] : 0.0f;
        work.getReference(i) = value;
        work.getReference(f - 1 - i) = value;
    }
    engine.forward(work.begin(), f, false);
    engine.copyResult(workSpectrum.begin(), workSpectrum.size());

    if (f >= 8)
    {
        // Coefficient 0, which would carry only the sum of the mel values, stays 0. With f = 128
        // the loop fills 1 to 31, or fewer if the target is shorter.
        const int last = juce::jmin(juce::jmax(f / 4, 2) - 1, target.size() - 1);
        for (int k = 1; k <= last; ++k)
        {
            const auto x = k < workSpectrum.size() ? workSpectrum[k] : std::complex<float>();
            const double turn = juce::MathConstants<double>::pi * k / f;
            // The real part of the value turned back by pi k / f. For f = 8 and a mel input of 1,
            // 0, 0, 0, coefficient 1 is 2 cos(pi / 8), about 1.85.
            target.getReference(k) = (float) (std::cos(turn) * (double) x.real() + std::sin(turn) * (double) x.imag());
        }
    }
    refreshStats(target, stats);

    outliers.resize(f / 4);
    for (int i = 0; i < outliers.size(); ++i)
    {
        const float c = i < target.size() ? target[i] : 0.0f;
        // Flags a coefficient at least one deviation away from stats.sum / h. With a sum of 8, h =
        // 4 and a deviation of 0.5, a value of 2.6 is 1.2 deviations from 2 and is flagged. A
        // deviation of 0 flags nothing and is not divided by.
        const bool flagged = f >= 4 && stats.deviation > 0.0f
                             && std::abs((c - stats.sum / (float) h) / stats.deviation) >= 1.0f;
        outliers.set(i, flagged);
    }
}

// Appends to out without clearing it, so a caller that wants one frame pair alone empties it
// first.
void FFT_Frame::calculateMelXCorrelation(FFT_Frame& other, juce::Array<std::complex<float>>& out)
{
    for (int i = 0; i < melChange.size(); ++i)
    {
        const float theirs = i < other.melChange.size() ? other.melChange[i] : 0.0f;
        out.add({ melChange[i] * theirs, 0.0f });
    }
}
