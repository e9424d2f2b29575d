// The compressor's preparation and block: input gain, lookahead, detector, gains, meters, make-up and
// audition, and what it publishes to its views.
#include "effects/dynamics/Compressor.h"

#include "framework/util/BlockPieces.h"

#include <cmath>

namespace
{
constexpr int maxChannels = 4; // main pair and sidechain pair
constexpr double makeupRampSeconds = 0.2;
constexpr double longestLookaheadSeconds = 0.01;
// The slowest history the zoom offers: the meter windows are sized for it at preparation.
constexpr float slowestHistoryRate = 20.0f;

float dbToFactor(float db) { return std::isfinite(db) ? std::pow(10.0f, db / 20.0f) : 1.0f; }

float toDb(float v) { return v > 0.0f ? juce::jmax(20.0f * std::log10(v), -100.0f) : -100.0f; }

float blockRms(const float* x, int n)
{
    // Four sums, so that no addition waits on the one before.
    double sums[4] {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
            sums[k] += (double) x[i + k] * (double) x[i + k];
    for (; i < n; ++i)
        sums[0] += (double) x[i] * (double) x[i];
    return (float) std::sqrt(((sums[0] + sums[1]) + (sums[2] + sums[3])) / (double) n);
}

// A view of the first channels of a buffer, n samples long; refers to the buffer's memory, allocates nothing.
juce::AudioBuffer<float> viewOf(juce::AudioBuffer<float>& b, int channels, int n)
{
    return { b.getArrayOfWritePointers(), channels, n };
}
} // namespace

//==== Preparation ====================================================================================
void CompressorProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    preparedBlockSize = juce::jmax(1, maximumBlockSize);

    // Half a second, and always room for the longest lookahead behind the longest block.
    const int ringLength = juce::jmax((int) (sampleRate * 0.5),
                                      preparedBlockSize + (int) std::ceil(sampleRate * longestLookaheadSeconds) + 1);
    if (lookaheadBuffer.getNumSamples() != ringLength)
    {
        lookaheadBuffer.setSize(2, ringLength, false, true, false);
        if (! lookaheadBuffer.hasBeenCleared())
            lookaheadBuffer.clear();
    }

    sidechainEQ.prepareToPlay(sampleRate, preparedBlockSize);

    // Work buffers and gains for the most the block can carry; the block only narrows views of them.
    for (auto* b : { &detectorBuffer, &dryBuffer, &midSideBuffer })
        if (b->getNumChannels() != maxChannels || b->getNumSamples() != preparedBlockSize)
            b->setSize(maxChannels, preparedBlockSize, false, true, false);
    for (auto& gains : gainArrays)
    {
        gains.ensureStorageAllocated(preparedBlockSize);
        gains.resize(preparedBlockSize);
    }

    // Every window the block can ask for is reached here once, so the rings never grow on the audio thread.
    const int detectorWindow = juce::jmax(1, (int) (sampleRate / 1000.0));
    for (auto& rms : detectorRms)
        rms.setWinSize(detectorWindow);
    const int slowest = 2 * juce::jmax(1, (int) (sampleRate / (double) slowestHistoryRate));
    for (auto* rms : { &inputMeterRms, &outputMeterRms })
        rms->setCapacity(slowest);

    makeupSmoother.reset((int) std::floor(makeupRampSeconds * sampleRate));
    makeupSmoother.setCurrentAndTargetValue(makeupSmoother.getTargetValue());

    setLatencySamples(lookaheadSamples(sampleRate));
}

//==== The block (audio thread) =======================================================================
bool CompressorProcessor::isHostPlaying() noexcept
{
    const auto position = getSharedPlayHead().getPosition();
    return position.hasValue() && position->getIsPlaying();
}

void CompressorProcessor::push(LockFreeQueue* queue, float value) noexcept
{
    if (queue != nullptr)
        queue->writeTo(&value, 1);
}

void CompressorProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (getEnabledParam().getValue() == 0.0f)
        return;

    // The pipeline hands over at most the prepared size; a direct caller's longer block is served in
    // pieces of that size, so no copy into or out of the ring wraps more than once.
    const int total = buffer.getNumSamples();
    if (preparedBlockSize <= 0 || total <= preparedBlockSize)
    {
        processChunk(buffer, midi);
        return;
    }
    forEachPiece(buffer, preparedBlockSize, [&](juce::AudioBuffer<float>& piece, int) { processChunk(piece, midi); });
}

void CompressorProcessor::processChunk(juce::AudioBuffer<float>& block, juce::MidiBuffer& midi)
{
    const int n = block.getNumSamples();
    const int channels = block.getNumChannels();
    if (n > detectorBuffer.getNumSamples())
        return; // not prepared
    // The detector carries two channels (a mono block: one); the views never outgrow the prepared buffers.
    const int detectorChannels = juce::jmin(2, channels);
    auto detector = viewOf(detectorBuffer, detectorChannels, n);
    if (n == 0 || channels == 0)
    {
        calculateGainArray(detector);
        return;
    }
    playing = isHostPlaying();
    const bool clear = block.hasBeenCleared();

    const int offset = channels >= 3 && paramValue(sidechainIndex) != 0.0f ? 2 : 0;
    // A three-channel block has one sidechain channel: it feeds both detector channels.
    const int channelA = offset, channelB = offset == 2 ? juce::jmin(3, channels - 1) : juce::jmin(1, channels - 1);
    for (int k = 0; k < 2; ++k)
    {
        const int c = k == 0 ? channelA : (channels > 1 || offset == 2 ? channelB : -1);
        inputRms[(size_t) k] = clear || c < 0 ? 0.0f : blockRms(block.getReadPointer(c), n);
    }

    const float preGain = dbToFactor(paramValue(preGainIndex));
    preGainSmoother.setCurrentAndTargetValue(preGain);
    if (! clear)
        block.applyGain(preGain);

    const int ringLength = lookaheadBuffer.getNumSamples();
    lookaheadWritePos = ((lookaheadWritePos % ringLength) + ringLength) % ringLength;
    CopyToCircularBuffer(&lookaheadBuffer, lookaheadWritePos, &block);
    lookaheadBuffer.setNotClear();

    buildDetector(block, offset, n);

    // The equaliser's own filtering only: the detector is no audio that its nodes, fades or mix stage
    // would act on.
    if (paramValue(enableEqIndex) != 0.0f)
        sidechainEQ.processBlock_internal(detector, midi);

    calculateGainArray(detector);

    const int delay = juce::jmin(lookaheadSamples(getSampleRate()), ringLength - n);
    const int readPos = (lookaheadWritePos + ringLength - delay) % ringLength;
    const int mainChannels = juce::jmin(2, channels);
    auto main = viewOf(block, mainChannels, n);
    // Without a lookahead the ring gives back what the block already holds.
    if (delay > 0)
        CopyFromCircularBuffer(&main, &lookaheadBuffer, readPos);

    const bool midSide = useMidSideMode.load(std::memory_order_relaxed) && mainChannels == 2;
    if (midSide)
    {
        const float* l = block.getReadPointer(0);
        const float* r = block.getReadPointer(1);
        float* mid = midSideBuffer.getWritePointer(0);
        float* side = midSideBuffer.getWritePointer(1);
        for (int i = 0; i < n; ++i)
        {
            mid[i] = 0.5f * (l[i] + r[i]);
            side[i] = 0.5f * (r[i] - l[i]);
        }
    }

    // Only the meters read the dry signal.
    if (playing)
    {
        auto dry = viewOf(dryBuffer, mainChannels, n);
        CopyFromCircularBuffer(&dry, &lookaheadBuffer, readPos);
    }
    lookaheadWritePos = (lookaheadWritePos + n) % ringLength;

    applyGains(block, n, midSide);
    if (playing)
        runMeters(block, n);
    applyMakeup(block, offset, n);

    if (audition.load(std::memory_order_relaxed))
        for (int c = 0; c < detectorChannels; ++c)
            block.copyFrom(c, 0, detectorBuffer, c, 0, n);
}

void CompressorProcessor::buildDetector(const juce::AudioBuffer<float>& block, int offset, int n) noexcept
{
    const int channels = block.getNumChannels();
    const float* a = block.getReadPointer(offset);
    const float* b = block.getReadPointer(offset == 2 ? juce::jmin(3, channels - 1) : juce::jmin(1, channels - 1));
    float* d0 = detectorBuffer.getWritePointer(0);
    float* d1 = detectorBuffer.getWritePointer(1);
    detectorBuffer.setNotClear();

    if (useMidSideMode.load(std::memory_order_relaxed))
    {
        for (int i = 0; i < n; ++i)
        {
            d0[i] = 0.5f * (a[i] + b[i]);
            d1[i] = 0.5f * (b[i] - a[i]);
        }
        return;
    }
    // Stereo link in the signal domain: 0 keeps each channel, 1 gives both the mid.
    const float keep = 1.0f - juce::jlimit(0.0f, 1.0f, getMidiParam(stereoLinkIndex)->getParamValueProp());
    for (int i = 0; i < n; ++i)
    {
        const float m = 0.5f * (a[i] + b[i]);
        const float d = 0.5f * (b[i] - a[i]);
        d0[i] = m - keep * d;
        d1[i] = m + keep * d;
    }
}

void CompressorProcessor::applyGains(juce::AudioBuffer<float>& block, int n, bool midSide) noexcept
{
    if (! midSide)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            juce::FloatVectorOperations::multiply(block.getWritePointer(c), gainArrays[(size_t) (c % 2)].data(), n);
        return;
    }

    for (int k = 0; k < 2; ++k)
    {
        const int by = (k == 0 ? midCompBy : sideCompBy).load(std::memory_order_relaxed);
        if (by == 0 || by == 1)
            juce::FloatVectorOperations::multiply(midSideBuffer.getWritePointer(k), gainArrays[(size_t) by].data(), n);
    }
    const float* mid = midSideBuffer.getReadPointer(0);
    const float* side = midSideBuffer.getReadPointer(1);
    float* l = block.getWritePointer(0);
    float* r = block.getWritePointer(1);
    for (int i = 0; i < n; ++i)
    {
        l[i] = mid[i] - side[i];
        r[i] = mid[i] + side[i];
    }
}

void CompressorProcessor::runMeters(const juce::AudioBuffer<float>& block, int n) noexcept
{
    const int period = getHistoryPeriod();
    inputMeterRms.setWinSize(2 * period);
    outputMeterRms.setWinSize(2 * period);

    const bool stereo = block.getNumChannels() > 1;
    const float* dry0 = dryBuffer.getReadPointer(0);
    const float* dry1 = dryBuffer.getReadPointer(stereo ? 1 : 0);
    const float* out0 = block.getReadPointer(0);
    const float* out1 = block.getReadPointer(stereo ? 1 : 0);
    // A bad sample a direct caller let through would stay in the meters' running sums for good.
    const auto finite = [](float x) { return std::isfinite(x) ? x : 0.0f; };
    meterCounter %= period;
    // The meters take the block in runs that end where a history value is due.
    constexpr int runLength = 256;
    float in[runLength], out[runLength];
    for (int begin = 0; begin < n; begin += runLength)
    {
        const int m = juce::jmin(runLength, n - begin);
        for (int i = 0; i < m; ++i)
        {
            const int j = begin + i;
            in[i] = finite(0.5f * std::abs(dry0[j]) + 0.5f * std::abs(dry1[j]));
            out[i] = finite(0.5f * std::abs(out0[j]) + 0.5f * std::abs(out1[j]));
        }
        for (int i = 0; i < m;)
        {
            const int due = (period - meterCounter) % period; // samples before the next value
            const int length = juce::jmin(m - i, due + 1);
            DetectorWindow::addSamplesBeside(inputMeterRms, in + i, outputMeterRms, out + i, length);
            if (due < length)
            {
                push(historyInputQueue.get(), juce::jlimit(-60.0f, 20.0f, toDb(inputMeterRms.getRms())));
                push(historyOutputQueue.get(), juce::jlimit(-60.0f, 20.0f, toDb(outputMeterRms.getRms())));
            }
            meterCounter = (meterCounter + length) % period;
            i += length;
        }
    }
}

void CompressorProcessor::applyMakeup(juce::AudioBuffer<float>& block, int offset, int n) noexcept
{
    const bool clear = block.hasBeenCleared();
    if (getMidiParam(autoMakeupIndex)->getParamValueProp() == 1.0f)
    {
        // Half the level difference in dB between the detector source before the input gain and the result,
        // held to the span the manual make-up offers.
        const float out = clear ? 0.0f : blockRms(block.getReadPointer(offset), n);
        if (out > 0.0f)
        {
            const float target = std::sqrt(inputRms[0] / out);
            if (std::isfinite(target))
                makeupSmoother.setTargetValue(juce::jlimit(dbToFactor(-80.0f), dbToFactor(24.0f), target));
        }
    }
    else
    {
        makeupSmoother.setTargetValue(dbToFactor(paramValue(postGainIndex)));
    }

    const float start = makeupSmoother.getCurrentValue();
    const float end = makeupSmoother.skip(n);
    if (clear || (start == 1.0f && end == 1.0f))
        return;
    const float step = (end - start) / (float) n;
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        float* x = block.getWritePointer(c);
        for (int i = 0; i < n; ++i)
            x[i] *= start + (float) i * step;
    }
}
