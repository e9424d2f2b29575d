#pragma once

#include <juce_core/juce_core.h>

#include <complex>
#include <vector>

// Mel bands of a spectrum: triangular bands at mel-spaced centres over the lower half of the spectrum, their
// edges and weights worked out once for a spectrum size, a band count and a rate, so that applying them costs
// no mel conversion or division per value. FFTCore::buildMelSpec is a one-off use of it. prepare allocates
// (not on the audio thread); apply never does.
class MelFilterBank
{
public:
    void prepare(int spectrumSize, int bands, float sampleRate);
    bool isPreparedFor(int spectrumSize, int bands, float sampleRate) const noexcept
    {
        return preparedSize == spectrumSize && preparedBands == bands && preparedRate == sampleRate;
    }

    // Writes the prepared number of bands to output; spectrum holds the prepared number of values. A band
    // that covers no spectrum index repeats its left neighbour (0 for band 0). With phases, phases[i] is the
    // argument of the band's weighted complex sum. With logarithmic the stored value is log10 of the sum,
    // floored at 1e-10; a band that is not a number becomes 0 first.
    void apply(const std::complex<float>* spectrum, float* output, juce::Array<float>* phases,
               bool logarithmic) const noexcept;

private:
    struct Band
    {
        bool covered = false; // a band that covers no spectrum index repeats its left neighbour
        int first = 0, count = 0;
    };

    int preparedSize = -1, preparedBands = -1;
    float preparedRate = -1.0f;
    std::vector<Band> bandList;
    std::vector<int> indices;
    std::vector<double> weights;
};
