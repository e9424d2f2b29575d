// The overdrive's preparation and its block: drive, soft clip, harmonics, high-pass, equaliser, compressor.
#include "effects/distortion/OverdriveProcessor.h"

#include "dsp/NonFiniteSamples.h"

#include <cfloat>
#include <cmath>

namespace
{
// A new target replaces a smoother's only when it is more than float rounding away.
bool differs(float a, float b) noexcept
{
    return std::abs(a - b) > juce::jmax(FLT_MIN, juce::jmax(std::abs(a), std::abs(b)) * FLT_EPSILON);
}

template <typename Smoother>
void retarget(Smoother& s, float target) noexcept
{
    if (std::isfinite(target) && differs(target, s.getTargetValue()))
        s.setTargetValue(target);
}

juce::AudioBuffer<float> viewOf(juce::AudioBuffer<float>& b, int n)
{
    return juce::AudioBuffer<float>(b.getArrayOfWritePointers(), 2, n);
}
} // namespace

//==== Preparation ====================================================================================
void OverdriveProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    const int block = juce::jmax(1, maximumBlockSize);
    setPlayConfigDetails(2, 2, sampleRate, block);
    for (auto* b : { &harmonicBuffer, &workBuffer })
        b->setSize(2, block, true, true, true);
    for (auto& ramp : weightRamps)
        ramp.assign((size_t) block, 0.0f);
    sectionMidi.ensureSize(256);

    compressor.prepareToPlay(sampleRate, block);
    eq.prepareToPlay(sampleRate, block);

    for (auto& f : dcFilters)
    {
        f.setCoefficients(juce::IIRCoefficients::makeHighPass(sampleRate, 5.0));
        f.reset();
    }
    harmonicsShaper.prepare(block);

    smoothingSteps = (int) std::floor(smoothingSeconds * sampleRate);
    for (auto* s : { &distSmoothers[0], &distSmoothers[1], &distSmoothers[2], &distSmoothers[3], &fattenSmoother })
    {
        const float target = s->getTargetValue();
        s->reset(smoothingSteps);
        s->setCurrentAndTargetValue(target);
    }
}

//==== The block (audio thread) =======================================================================
void OverdriveProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (getEnabledParam().getParamValue() == 0.0f)
        return;
    const int total = buffer.getNumSamples();
    const int channels = juce::jmin(2, buffer.getNumChannels());
    const int capacity = juce::jmin(workBuffer.getNumSamples(), (int) weightRamps[0].size());
    if (channels <= 0 || capacity <= 0)
        return;
    // The pipeline hands over at most the prepared block; a longer direct call runs in pieces, so that no
    // work buffer is grown here.
    for (int start = 0; start < total; start += capacity)
        processPiece(buffer, start, juce::jmin(capacity, total - start), channels);
}

void OverdriveProcessor::processPiece(juce::AudioBuffer<float>& buffer, int start, int n, int channels)
{
    buffer.applyGain(start, n, gainFactor(getMidiParam(driveIndex)->getParamValue()));

    auto work = viewOf(workBuffer, n);
    for (int c = 0; c < 2; ++c)
        work.copyFrom(c, 0, buffer, juce::jmin(c, channels - 1), start, n);

    applyFatten(work, n);

    auto harmonics = viewOf(harmonicBuffer, n);
    const bool shaped = addHarmonics(work, harmonics, n);

    for (int c = 0; c < 2; ++c)
    {
        if (shaped)
            work.addFrom(c, 0, harmonics, c, 0, n);
        dcFilters[(size_t) c].processSamples(work.getWritePointer(c), n);
    }
    // The polynomials are not clipped: a loud enough input overflows. What overflowed is dropped before it
    // reaches the filters of the sections that follow.
    recoverFromNonFinite(work, n);

    // The sections run their signal paths inside this effect's pipeline, which already brought the block in
    // and takes it out; their own pipelines would add nothing but copies and unity-gain stages.
    sectionMidi.clear();
    if (eq.getEnabledParam().getParamValue() != 0.0f)
    {
        eq.processBlock_internal(work, sectionMidi);
        recoverFromNonFinite(work, n); // the equaliser's own input was finite, but not every sum of it
    }
    compressor.processBlock_internal(work, sectionMidi);

    work.applyGain(gainFactor(getMidiParam(postGainIndex)->getParamValue()));
    recoverFromNonFinite(work, n);

    for (int c = 0; c < channels; ++c)
        buffer.copyFrom(c, start, work, c, 0, n);
}

void OverdriveProcessor::applyFatten(juce::AudioBuffer<float>& work, int n) noexcept
{
    // The skewed proportion: 25 % is 0.5, 100 % is 1.
    retarget(fattenSmoother, getMidiParam(fattenIndex)->getParamValueProp());
    if (! fattenSmoother.isSmoothing() && fattenSmoother.getTargetValue() <= 0.0f)
        return;
    float* left = work.getWritePointer(0);
    float* right = work.getWritePointer(1);
    if (! fattenSmoother.isSmoothing())
    {
        const float k = 12.0f * fattenSmoother.getCurrentValue();
        for (int i = 0; i < n; ++i)
        {
            left[i] = fatten(left[i], k);
            right[i] = fatten(right[i], k);
        }
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const float k = 12.0f * fattenSmoother.getNextValue();
        left[i] = fatten(left[i], k);
        right[i] = fatten(right[i], k);
    }
}

bool OverdriveProcessor::addHarmonics(const juce::AudioBuffer<float>& work, juce::AudioBuffer<float>& harmonics,
                                      int n) noexcept
{
    HarmonicsShaper::Weights weights;
    for (int h = 0; h < numHarmonics; ++h)
    {
        auto& smoother = distSmoothers[(size_t) h];
        retarget(smoother, getMidiParam(distBIndex + h)->getParamValue() / 100.0f);
        auto& w = weights[(size_t) h];
        if (! smoother.isSmoothing())
        {
            // A silent harmonic costs nothing.
            w.active = smoother.getCurrentValue() > 0.0f;
            w.constant = smoother.getCurrentValue();
            continue;
        }
        float* ramp = weightRamps[(size_t) h].data();
        for (int i = 0; i < n; ++i)
            ramp[i] = smoother.getNextValue();
        w.active = true;
        w.perSample = ramp;
    }
    return harmonicsShaper.process(work.getArrayOfReadPointers(), harmonics.getArrayOfWritePointers(), n, weights);
}

void OverdriveProcessor::recoverFromNonFinite(juce::AudioBuffer<float>& work, int n) noexcept
{
    if (! zeroNonFinite(work, 2, 0, n))
        return;
    // Every state the overflow may have reached starts again from silence; none of these resets waits.
    harmonicsShaper.requestReset();
    for (auto& f : dcFilters)
        f.reset();
    eq.reset();
}
