/*
 * Carries audio from the callback to a spectrum reader. The audio thread measures the level,
 * queues a mono mix of the block and, with stftEnabled, also writes the block to the measure ring
 * at the host's place in the bar. The reader drains a queue, transforms its last S samples and
 * maps the spectrum to mel bands or plain magnitudes. Both sides meet in a resolution set, which
 * each acquires under its own reader index.
 */
#include "effects/analysis/FFTProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Four running sums of squares in double precision, so that the additions do not wait on each other.
double rmsOf(const float* x, int n)
{
    double sums[4] = {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
            sums[k] += (double) x[i + k] * (double) x[i + k];
    for (; i < n; ++i)
        sums[0] += (double) x[i] * (double) x[i];
    // Divides by n, so a caller must rule out n = 0, as processBlock_internal does.
    return std::sqrt((sums[0] + sums[1] + sums[2] + sums[3]) / n);
}
} // namespace

//==== Audio thread ===================================================================================
void FFTProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    if (getEnabledParam().getParamValue() <= 0.0f)
        return;
    auto* set = resolutions.acquire(audioReader);

    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    double level = 0.0;
    if (n > 0 && channels > 0 && ! buffer.hasBeenCleared())
    {
        level = rmsOf(buffer.getReadPointer(0), n);
        if (channels >= 2)
            level = 0.5 * level + 0.5 * rmsOf(buffer.getReadPointer(1), n);
    }
    // A mean RMS of 1.0e-5 is -100 dB below full scale; a cleared or empty block keeps level 0 and
    // so counts as no signal.
    hasSignal = level >= 1.0e-5;
    lastDataTime = juce::Time::getMillisecondCounter();

    // The queue holds 2S: the newest S - 1 samples of a long block are all a spectrum read can use.
    if (set != nullptr && channels > 0)
    {
        // With S = 1024 a block of 4096 is fed from sample 3073 on, 1023 samples; a block of 1000
        // goes in whole.
        const int count = n < set->size ? n : set->size - 1;
        feedMono(buffer, n - count, count, *set->outputPipe.queue);
    }

    if (stftEnabled.load())
    {
        const double internalRate = getInternalSampleRate();
        const auto position = getSharedPlayHead().getPosition();
        const int length = ringLengthFor(MySharedData::measureLengthSamples(internalRate, position));
        juce::int64 samples = 0;
        if (position.hasValue())
            if (const auto time = position->getTimeInSamples(); time.hasValue())
            {
                // The host counts at its own rate; the ring at this object's (internal) rate.
                const double deviceRate = getSharedData().getDeviceSampleRate();
                samples = deviceRate > 0.0 ? (juce::int64)((double) *time * internalRate / deviceRate) : *time;
            }
        if (auto* ring = ringForLength(length))
        {
            const int ringLength = ring->buffer.getNumSamples();
            // Wraps by the length of the ring in hand, which may still be the old one. Adding
            // ringLength handles a negative host time, where % keeps the minus sign: -100 in a
            // ring of 96000 gives 95900.
            const int start = (int) (((samples % ringLength) + ringLength) % ringLength);
            writeRing(*ring, buffer, start);
        }
    }
}

void FFTProcessor::feedMono(const juce::AudioBuffer<float>& block, int start, int count, LockFreeQueue& queue)
{
    // Mixing in pieces of the existing buffer lets a long block pass without allocation: 1000
    // samples with a chunk of 512 go as 512 and 488.
    const int chunk = monoBuffer.getNumSamples();
    const int channels = block.getNumChannels();
    if (chunk <= 0 || channels <= 0)
        return;
    float* mono = monoBuffer.getWritePointer(0);
    for (int done = 0; done < count; done += chunk)
    {
        const int n = juce::jmin(chunk, count - done);
        const float* left = block.getReadPointer(0, start + done);
        if (channels >= 2)
        {
            const float* right = block.getReadPointer(1, start + done);
            for (int i = 0; i < n; ++i)
                mono[i] = (left[i] + right[i]) * 0.5f;
        }
        else
        {
            std::copy_n(left, n, mono);
        }
        queue.writeTo(mono, n);
    }
}

void FFTProcessor::process_difference(juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& processed)
{
    hasSignal = true;
    if (auto* set = resolutions.acquire(audioReader))
    {
        feedMono(input, 0, input.getNumSamples(), *set->inputPipe.queue);
        feedMono(processed, 0, processed.getNumSamples(), *set->outputPipe.queue);
    }
    lastDataTime = juce::Time::getMillisecondCounter();
}

//==== Spectrum reader ================================================================================
void FFTProcessor::readerSpectrumOf(Resolution& set, FFT_DataPipe& pipe)
{
    // Both pipes share frameBuffer and readerSpectrum, so a result must be turned into bands
    // before the next call overwrites it.
    pipe.drain(set.frameBuffer.begin(), set.size);
    set.readerCore.forward(set.frameBuffer.begin(), set.size, true);
    set.readerCore.copyResult(set.readerSpectrum.begin(), set.readerSpectrum.size());
}

void FFTProcessor::readerMelOf(const Resolution& set, float* output, int bands, bool logarithmic)
{
    if (bands <= 0)
        return;
    // The spectrum is of this object's own blocks: its prepared rate, not another instance's.
    const auto rate = (float) getInternalSampleRate();
    if (! readerMelBank.isPreparedFor(set.readerSpectrum.size(), bands, rate))
        readerMelBank.prepare(set.readerSpectrum.size(), bands, rate);
    readerMelBank.apply(set.readerSpectrum.begin(), output, nullptr, logarithmic);
}

float* FFTProcessor::getMelSpectrum(int bands, bool logarithmic)
{
    if (magnitudes.size() < bands)
        magnitudes.resize(bands);
    auto* set = resolutions.acquire(spectrumReader);
    // Needs more than an eighth of a frame of new samples, 256 at S = 2048; below that the
    // transform is skipped and magnitudes is returned as it stands.
    if (set != nullptr && set->outputPipe.queue->getNumReady() > set->size / 8)
    {
        readerSpectrumOf(*set, set->outputPipe);
        readerMelOf(*set, magnitudes.begin(), bands, logarithmic);
    }
    return magnitudes.begin();
}

float* FFTProcessor::getMelDiffSpec(int bands)
{
    if (magnitudes.size() < bands)
        magnitudes.resize(bands);
    if (diffSpectrum.size() < bands)
        diffSpectrum.resize(bands);
    auto* set = resolutions.acquire(spectrumReader);
    if (set == nullptr || bands <= 0)
        return magnitudes.begin();

    // The processed bands get an array of their own because they must outlast the dry read below;
    // with too few new samples they keep their earlier values.
    if (set->outputPipe.queue->getNumReady() > set->size / 8)
    {
        readerSpectrumOf(*set, set->outputPipe);
        readerMelOf(*set, diffSpectrum.begin(), bands, true);
    }
    if (set->inputPipe.queue->getNumReady() > set->size / 8)
    {
        readerSpectrumOf(*set, set->inputPipe);
        readerMelOf(*set, magnitudes.begin(), bands, true);
    }
    else
    {
        // magnitudes still holds the last call's dB differences, not dry levels, so it cannot
        // serve as the dry side again.
        std::fill_n(magnitudes.begin(), bands, 0.0f);
    }
    // log10 values: 20 x their difference is the processed signal's level over the dry input in dB.
    for (int i = 0; i < bands; ++i)
        magnitudes.getReference(i) = 20.0f * (diffSpectrum[i] - magnitudes[i]);
    return magnitudes.begin();
}

int FFTProcessor::getNumReadyInQueue()
{
    // Takes the spectrum reader's slot and may move that reader to a newer set, so it belongs on
    // the reader thread.
    auto* set = resolutions.acquire(spectrumReader);
    return set != nullptr ? set->outputPipe.queue->getNumReady() : 0;
}

float* FFTProcessor::getCurrentFFT()
{
    auto* set = resolutions.acquire(spectrumReader);
    if (set == nullptr)
        return magnitudes.begin();
    if (magnitudes.size() < set->size)
        magnitudes.resize(set->size);
    // There is no threshold here: each call drains the queue and transforms, even without new
    // samples, and the S magnitudes overwrite bands left by the mel reads.
    readerSpectrumOf(*set, set->outputPipe);
    for (int k = 0; k < set->size; ++k)
        magnitudes.getReference(k) = std::abs(set->readerSpectrum[k]);
    return magnitudes.begin();
}
