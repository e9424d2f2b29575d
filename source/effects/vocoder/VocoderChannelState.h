#pragma once

#include <juce_core/juce_core.h>

#include <complex>
#include <vector>

// What the phase vocoder keeps of one channel between frames, every array N long (sized in preparation).
struct VocoderChannelState
{
    void prepare(int size)
    {
        const auto n = (size_t) size;
        for (auto* a : { &inputFrame, &windowedFrame, &outputFrame, &magnitude, &phase, &lastPhase, &trueFrequency,
                         &synthesisMagnitude, &synthesisFrequency, &synthesisPhase, &overlapAdd })
            a->assign(n, 0.0f);
        for (auto* s : { &spectrum, &outputSpectrum })
        {
            s->resize(size);
            std::fill(s->begin(), s->end(), std::complex<float>());
        }
    }

    std::vector<float> inputFrame;    // the last N input samples
    std::vector<float> windowedFrame; // the analysis copy of the input frame
    std::vector<float> outputFrame;   // the resynthesised frame
    juce::Array<std::complex<float>> spectrum;
    std::vector<float> magnitude, phase, lastPhase;
    std::vector<float> trueFrequency; // in bins
    std::vector<float> synthesisMagnitude, synthesisFrequency, synthesisPhase;
    juce::Array<std::complex<float>> outputSpectrum;
    std::vector<float> overlapAdd;
};
