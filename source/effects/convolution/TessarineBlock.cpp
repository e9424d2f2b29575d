#include "effects/convolution/TessarineProcessor.h"

#include "dsp/NonFiniteSamples.h"

#include <cmath>

// The block of the convolution reverb (audio thread): nothing here allocates, locks or waits once the
// work buffer has the host's block length.

bool TessarineProcessor::isFinite(const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        if (hasNonFinite(buffer.getReadPointer(c), numSamples))
            return false;
    return true;
}

void TessarineProcessor::clearAfterBadBlock(juce::AudioBuffer<float>& buffer) noexcept
{
    buffer.clear();
    engine.clearHistory();
    equaliser.reset();
    compressor.reset();
    preDelayRing.clear();
    writePosition = 0;
}

void TessarineProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    if (feedbackDetected.load())
    {
        if (! buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    const int n = buffer.getNumSamples();
    if (n == 0 || buffer.getNumChannels() == 0)
        return;
    // A block that is no number never reaches the members, whose histories would keep it.
    if (! isFinite(buffer, n))
    {
        clearAfterBadBlock(buffer);
        return;
    }

    if (workBuffer.getNumSamples() != n)
    {
        workBuffer.setSize(2, n, true, false, true);
        preEqBuffer.setSize(2, n, false, false, true);
    }
    for (int c = 0; c < 2; ++c)
    {
        if (c < buffer.getNumChannels())
            workBuffer.copyFrom(c, 0, buffer, c, 0, n);
        else
            workBuffer.clear(c, 0, n);
    }

    // The members run their signal paths inside this effect's pipeline, which already brought the block in
    // and takes it out: their own pipelines would add copies and unity-gain stages and nothing else.
    memberMidi.clear();
    engine.processBlock_internal(workBuffer, memberMidi);
    runPreDelay(n);
    runEqualiser(n);
    // Set without telling anyone, and only when something moved it: the block must not notify.
    if (auto* postGain = compressor.getMidiParam(CompressorProcessor::postGainIndex)->getParam())
        postGain->setValue(0.0f, false);
    memberMidi.clear();
    compressor.processBlock_internal(workBuffer, memberMidi);

    mixInto(buffer, n);

    // What the members made of a finite block can still overflow: silence it and start them afresh.
    if (! buffer.hasBeenCleared() && ! isFinite(buffer, n))
        clearAfterBadBlock(buffer);
}

void TessarineProcessor::runPreDelay(int n) noexcept
{
    const int length = preDelayRing.getNumSamples();
    const int channels = juce::jmin(workBuffer.getNumChannels(), preDelayRing.getNumChannels());
    if (length <= 0 || channels <= 0)
        return;
    if (writePosition >= length)
        writePosition %= length;
    const int w = writePosition;

    // Write the block into the ring, wrapping at its end; a block longer than the ring keeps its last part.
    for (int c = 0; c < channels; ++c)
    {
        const auto* src = workBuffer.getReadPointer(c);
        auto* ring = preDelayRing.getWritePointer(c);
        for (int i = 0; i < n; ++i)
            ring[(w + i) % length] = src[i];
    }

    const double rate = (double) getSharedData().getInternalSampleRate();
    const double ms = (double) getMidiParam(preDelayIndex)->getParamValue();
    const int r = (int) ((double) w - ms * rate / 1000.0 + (double) length);
    if (r >= 0)
    {
        const int start = r % length;
        for (int c = 0; c < channels; ++c)
        {
            const auto* ring = preDelayRing.getReadPointer(c);
            auto* dst = workBuffer.getWritePointer(c);
            for (int i = 0; i < n; ++i)
                dst[i] = ring[(start + i) % length];
        }
    }
    writePosition = (w + n) % length;
}

bool TessarineProcessor::isEqualiserFlat() noexcept
{
    for (int index : { (int) hiIndex, (int) midHiIndex, (int) midIndex, (int) loIndex })
        if (getMidiParam(index)->getParamValue() != 0.0f)
            return false;
    return true;
}

void TessarineProcessor::runEqualiser(int n) noexcept
{
    eqShare.setTargetValue(isEqualiserFlat() ? 0.0f : 1.0f);

    for (int c = 0; c < 2; ++c)
        preEqBuffer.copyFrom(c, 0, workBuffer, c, 0, n);
    memberMidi.clear();
    // A scene hands the equaliser its state on its own load thread: while that runs, its pipeline holds it
    // at its input rather than letting it filter with half-loaded settings.
    if (equaliser.isLoading())
        equaliser.processBlock(workBuffer, memberMidi);
    else
        equaliser.processBlock_internal(workBuffer, memberMidi);

    if (! eqShare.isSmoothing())
    {
        if (eqShare.getCurrentValue() == 0.0f)
            for (int c = 0; c < 2; ++c)
                workBuffer.copyFrom(c, 0, preEqBuffer, c, 0, n);
        return;
    }
    auto* left = workBuffer.getWritePointer(0);
    auto* right = workBuffer.getWritePointer(1);
    const auto* dryLeft = preEqBuffer.getReadPointer(0);
    const auto* dryRight = preEqBuffer.getReadPointer(1);
    for (int i = 0; i < n; ++i)
    {
        const float share = eqShare.getNextValue();
        left[i] = dryLeft[i] + share * (left[i] - dryLeft[i]);
        right[i] = dryRight[i] + share * (right[i] - dryRight[i]);
    }
}

void TessarineProcessor::mixInto(juce::AudioBuffer<float>& buffer, int n) noexcept
{
    const float m = juce::jlimit(0.0f, 1.0f, getMidiParam(mixIndex)->getParamValueProp());
    const float wet = isLoadingOrSaving() ? 0.0f : m;
    const float outDb = getMidiParam(outIndex)->getParamValue();
    const float g = outDb > -100.0f ? std::pow(10.0f, 0.05f * outDb) : 0.0f;

    const bool wasClear = buffer.hasBeenCleared();
    const int channels = juce::jmin(2, buffer.getNumChannels());
    for (int c = 0; c < channels; ++c)
    {
        if (wasClear)
            buffer.copyFromWithRamp(c, 0, workBuffer.getReadPointer(c), n, wet, wet);
        else
        {
            buffer.applyGain(c, 0, n, 1.0f - m);
            buffer.addFrom(c, 0, workBuffer, c, 0, n, wet);
        }
    }
    for (int c = channels; c < buffer.getNumChannels(); ++c)
        buffer.applyGain(c, 0, n, 1.0f - m);
    buffer.applyGain(0, n, g);
}
