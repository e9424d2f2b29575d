#pragma once

#include "dsp/fft/FFTCore.h"
#include "dsp/fft/FFT_Bin.h"

#include <juce_core/juce_core.h>

#include <complex>

// One analysis frame: a block of mono samples, its complex spectrum, per-bin magnitude and phase with their
// change against a previous frame, a mel spectrum with its change, cepstral coefficients and summary
// statistics of each. N is the resolution (spectrum values, the FFT size that made them), M the mel bands.
// No locking: the owner serialises access. Operations stay within every array they write, whatever sizes
// the caller passes.
class FFT_Frame
{
public:
    // 23 floats, in this order. The statistic that fills a record decides what some fields mean.
    struct FrameStats
    {
        float sum = 0.0f;
        float maximum = 0.0f;
        float minimum = 0.0f;
        float maximumIndex = -1.0f;
        float minimumIndex = -1.0f;
        float reserved = 0.0f;
        float norm = 0.0f;
        float levelDb = -100.0f;
        float positiveLevelDb = -100.0f;
        float energy = 0.0f;
        float variance = 0.0f;
        float deviation = 0.0f;
        float centroid = -1.0f;
        float spread = -1.0f;
        float bandSum = 0.0f;
        float energyCentroid = -1.0f;
        float energySpread = -1.0f;
        float bandEnergy = 0.0f;
        float flatnessDb = -100.0f;
        float timeSum = 0.0f;
        float timeEnergy = 0.0f;
        float timeDeviation = 0.0f;
        float meanAbsZ = 0.0f;
    };

    static constexpr int defaultMelBands = 128;

    explicit FFT_Frame(int size);
    ~FFT_Frame() = default;

    //==== Sizes and copies ============================================================================
    // Resizes every array for N = size and M = melBins (new elements zero), clears the time data and the
    // spectrum and marks the frame empty; other arrays keep their values.
    void set_FFT_Res(int size, int melBins);
    void clear();
    // A copy of a frame of the same resolution (each array copies the smaller of the two sizes); bins and
    // correlation are not copied.
    void copyFrom(FFT_Frame* other);
    // Copies at most N values; a source shorter than N first shrinks the frame to it.
    void setSpectrum(juce::Array<std::complex<float>>& source);
    void calculateConjugate();
    // A source of other than 2N samples first resizes the frame to half of it.
    void setTimeData(juce::Array<float>& source);

    int getResolution() const noexcept { return spectrum.size(); }

    //==== Analysis ====================================================================================
    void calculateOnsetSample();
    void moveOnsetForward() { calculateOnsetSample(); }
    void buildGrain(FFTCore& engine);
    void calculateChangeFrom(FFT_Frame& previous, int hop);
    void calculatePitch(float) {}
    void applyMedianFilter(int width);
    juce::Array<std::complex<float>>& calculateCrossCorrelation(FFT_Frame& other);
    juce::Array<std::complex<float>>& calculateConvolution(FFT_Frame& other);
    void calculateMelSpectrum(int bands, float sampleRate);
    void calculateMelChange(FFT_Frame& previous, float);
    void calculateMFCC(FFTCore& engine, juce::Array<float>& mel, bool changeSet, juce::Array<float>& work,
                       juce::Array<std::complex<float>>& workSpectrum);
    void calculateMelXCorrelation(FFT_Frame& other, juce::Array<std::complex<float>>& out);

    //==== Statistics (each writes only its own fields) ================================================
    static void refreshStats(juce::Array<float>& values, FrameStats& out);
    static void refreshTimeStats(juce::Array<float>& values, FrameStats& out);
    // h = half of this frame's own spectrum size; spectrum values beyond the source's size count as 0.
    void refreshSpectrumStats(juce::Array<std::complex<float>>& source, FrameStats& out);

    //==== Data (read in place by the history, the spectrogram and the vocoder) ========================
    juce::Array<float> timeData;   // 2N: the analysed block, then N zeros
    juce::Array<float> onsetCurve; // 2N: per-sample rise of the smoothed amplitude
    float position = 0.0f;         // start in the analyser's measure ring, as a fraction of its length
    float length = 0.0f;           // length as a fraction of the ring's length
    bool isEmpty = true;
    juce::Array<std::complex<float>> spectrum; // N
    juce::Array<float> changeSpectrum;         // N/2
    FrameStats spectrumStats, changeStats;
    bool grainReady = false;
    // The grain arrays (4N, 2N, 2N) and the correlation (2N) are allocated on first use.
    juce::Array<float> grain;
    juce::Array<std::complex<float>> grainSpectrum, grainConjugate;
    FrameStats grainStats;
    juce::Array<std::complex<float>> correlation;
    juce::Array<float> melSpectrum, melChange; // M
    FrameStats melStats, melChangeStats;
    juce::Array<float> melPhase; // M
    juce::Array<float> mfcc;     // M/2
    FrameStats mfccStats;
    juce::Array<bool> mfccOutliers;
    juce::Array<float> mfccChange; // M/2
    FrameStats mfccChangeStats;
    juce::Array<bool> mfccChangeOutliers;
    juce::Array<FFT_Bin> bins; // N; the first N/2 are filled
    int onsetSample = 0;

private:
    void resetContents();
    void ensureGrainArrays();

    JUCE_LEAK_DETECTOR(FFT_Frame)
};
