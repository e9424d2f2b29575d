#pragma once

#include <juce_core/juce_core.h>

#include <complex>
#include <vector>

// FFTCore::buildMelSpec with its band edges and triangular weights worked out once for a spectrum size, a
// band count and a rate: applying it sums the same weights over the same spectrum values in the same order,
// so the bands and phases are those of buildMelSpec to the bit, without its per-band mel conversions and
// per-value divisions. prepare allocates (not on the audio thread); apply never does.
class MelFilterBank
{
public:
    void prepare(int spectrumSize, int bands, float sampleRate);
    bool isPreparedFor(int spectrumSize, int bands, float sampleRate) const noexcept
    {
        return preparedSize == spectrumSize && preparedBands == bands && preparedRate == sampleRate;
    }

    // As buildMelSpec(spectrum, output, bands, sampleRate, phases, logarithmic) with the prepared size,
    // bands and rate; spectrum holds the prepared number of values.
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
