#pragma once

#include "dsp/filters/FilterTopology.h"

// "Formant": four band resonators at the formant frequencies of a vowel (or a blend of two neighbouring
// vowels), summed with alternating signs and weighted by the formants' amplitudes. The slots are read as
// formant shift (cutoff / 1000, 0.1 .. 4), resonance, output level (x10, up to 10) and vowel position
// (0 .. 4). The response type has no effect on the sound.
class FormantFilter : public FilterTopology
{
public:
    static constexpr float vowelTables[5][4] = { { 700, 1200, 2600, 3800 },
                                                 { 270, 2300, 3000, 3800 },
                                                 { 400, 2000, 2600, 3800 },
                                                 { 450, 800, 2600, 3800 },
                                                 { 300, 870, 2600, 3800 } };
    static constexpr float vowelAmp[5][4] = { { 1.0f, 0.8f, 0.6f, 0.4f },
                                              { 1.0f, 0.9f, 0.5f, 0.3f },
                                              { 1.0f, 0.8f, 0.6f, 0.4f },
                                              { 1.0f, 0.7f, 0.5f, 0.3f },
                                              { 1.0f, 0.7f, 0.5f, 0.3f } };

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void reset() override;
    float processSample(float x) override;
    void setFilterParams(float cutoff, float resonance, float drive, float vowel) override;
    void computeCoefficients() override;
    float getMagnitudeForFrequency(float frequency, float sampleRate) const override;
    void processBlock(float* samples, int numSamples) override
    {
        guardedLoop(samples, numSamples, [this](float x) { return FormantFilter::processSample(x); });
    }

    float getFormantHz(int n) const noexcept { return formantHz[(size_t) n]; }
    float getFormantAmp(int n) const noexcept { return formantAmp[(size_t) n]; }
    float getG(int n) const noexcept { return g[(size_t) n]; }
    float getK() const noexcept { return k[0]; }
    float getOutputGain() const noexcept { return outputGain; }

private:
    double sampleRate = 44100.0;
    std::array<double, 4> s1 {}, s2 {};
    std::array<float, 4> g {}, k { 0.707f };
    std::array<float, 4> formantHz { 700, 1200, 2600, 3800 }, formantAmp { 1.0f, 0.8f, 0.6f, 0.4f };
    float cutoff = 1.0f, resonance = 0.707f, drive = 1.0f, vowel = 0.0f, outputGain = 1.0f;
};
