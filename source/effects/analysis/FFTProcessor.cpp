/*
 * Keeps an analyser's transform data in step with the sample rate and the frame size. What depends
 * on the frame size sits in one Resolution, built whole and published in place of the last; the
 * measure ring is published the same way. The transform calls acquire the current set through
 * audioReader and take the cores from it. Old sets are reclaimed in handleAsyncUpdate under
 * processLock, the lock that setResolution and rebuildWindow hold while they publish.
 */
#include "effects/analysis/FFTProcessor.h"

#include <algorithm>
#include <cmath>

FFTProcessor::FFT_DataPipe::FFT_DataPipe() : queue(new LockFreeQueue()) {}

FFTProcessor::FFT_DataPipe::~FFT_DataPipe()
{
    ring.clear();
    queue = nullptr;
}

void FFTProcessor::FFT_DataPipe::drain(float* destination, int count)
{
    if (count <= 0)
        return;
    // A new count starts again from silence, and position returns to 0 because the old index may
    // lie outside the new ring.
    if (ring.size() != count)
    {
        ring.resize(count);
        std::fill(ring.begin(), ring.end(), 0.0f);
        position = 0;
    }
    const int read = queue != nullptr ? queue->readToArray(&ring, position) : 0;
    // Position now marks the oldest sample, so the two copies below put the ring in time order.
    // With count 8, position 6 and 4 samples read, it becomes 2: elements 2 to 7 go out first,
    // then 0 and 1, the newest last.
    position = (position + read) % count;
    std::copy(ring.begin() + position, ring.end(), destination);
    std::copy(ring.begin(), ring.begin() + position, destination + (count - position));
}

FFTProcessor::Resolution::Resolution(int fftSize, bool hannWindow)
    : size(fftSize), audioCore(fftSize, hannWindow), readerCore(fftSize, hannWindow), historyCore(fftSize, hannWindow)
{
    for (auto* s : { &readerSpectrum, &historySpectrum })
        s->resize(size);
    for (auto* pipe : { &outputPipe, &inputPipe })
    {
        pipe->queue->setTotalSize(2 * size);
        pipe->ring.resize(size);
    }
    frameBuffer.resize(size);
    historyWork.resize(2 * size);
}

FFTProcessor::FFTProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    uniqueId = typeNumber;
    getEnabledParam().setParamValue(1.0f);
    // Until the first preparation: a block of up to 1024 samples is mixed in one pass.
    monoBuffer.setSize(2, 2 * 1024);
    setResolution(2048, true);
    magnitudes.resize(fftSize.load());
    initParams();
}

FFTProcessor::~FFTProcessor() { stopLoadThreads(); }

void FFTProcessor::prepareToPlay_internal(double sampleRate, int maximumBlock)
{
    // A rate that is no positive number leaves the object as it was prepared before.
    if (! (sampleRate > 0.0) || ! std::isfinite(sampleRate))
        return;
    // Two seconds of samples, so 96000 at 48 kHz; the cap keeps the cast within int. A rate below
    // 0.5 truncates to 0, and the check below then keeps the ring there is.
    const int ringLength = (int) juce::jmin(2.0 * sampleRate, (double) (1 << 26));
    const auto* ring = rings.getPublished();
    if (ringLength > 0 && (ring == nullptr || ring->buffer.getNumSamples() != ringLength))
    {
        const juce::ScopedLock sl(processLock);
        publishRing(ringLength);
    }
    if (maximumBlock > 0 && monoBuffer.getNumSamples() != 2 * maximumBlock)
        monoBuffer.setSize(2, 2 * maximumBlock);
    setResolution((int) juce::jmin(sampleRate * 0.1, (double) maximumSize), true);
}

void FFTProcessor::handleAsyncUpdate()
{
    serviceRingRequest();
    const juce::ScopedLock sl(processLock);
    resolutions.reclaim();
}

//==== Size and window ================================================================================
void FFTProcessor::setResolution(int size, bool option)
{
    const juce::ScopedLock sl(processLock);
    windowOption = option;
    const int rounded = FFTCore::roundUpToPowerOfTwo(juce::jlimit(1, maximumSize, size));
    if (rounded == fftSize.load())
        return;
    publishResolution(rounded);
    // Only a spacing still at 0 is filled in, with half a frame (1024 for 2048); one already set
    // survives later size changes.
    if (spacing == 0.0f)
        spacing = (float) rounded / 2.0f;
    sendChangeMessage();
}

void FFTProcessor::setResMs(float milliseconds, bool option)
{
    const double samples = (double) milliseconds / 1000.0 * getInternalSampleRate();
    // A duration that is not a number, or beyond any real frame, must not become an undefined int.
    setResolution(std::isfinite(samples) ? (int) juce::jlimit(1.0, (double) maximumSize, samples) : 1, option);
}

void FFTProcessor::rebuildWindow()
{
    const juce::ScopedLock sl(processLock);
    publishResolution(juce::jmax(1, fftSize.load()));
}

void FFTProcessor::publishResolution(int size)
{
    // Callers must hold processLock. The set goes out before fftSize changes, so another thread
    // can briefly see the new set with the old fftSize; calculateFFT therefore takes the length
    // from the set itself.
    resolutions.publish(std::make_unique<Resolution>(size, useWindow.load() == 1));
    fftSize = size;
}

void FFTProcessor::publishRing(int length)
{
    rings.publish(std::make_unique<MeasureRing>(length));
    requestedRingLength = length;
}

//==== Transforms =====================================================================================
void FFTProcessor::calculateFFT(const float* input, juce::Array<std::complex<float>>& output, bool applyWindow)
{
    auto* set = resolutions.acquire(audioReader);
    if (set == nullptr || input == nullptr)
        return;
    set->audioCore.forward(input, set->size, applyWindow);
    set->audioCore.copyResult(output.begin(), output.size());
}

void FFTProcessor::inverseFFT(float* output, juce::Array<std::complex<float>>& input)
{
    auto* set = resolutions.acquire(audioReader);
    if (set == nullptr || output == nullptr)
        return;
    // The size of input serves as both the bin count and the output length, so output needs room
    // for that many samples.
    set->audioCore.inverse(input.begin(), input.size(), output, input.size());
}

const juce::Array<float>& FFTProcessor::getWindow() { return resolutions.acquire(audioReader)->audioCore.getWindow(); }

void FFTProcessor::buildMelSpec(const juce::Array<std::complex<float>>& spectrum, float* output, int bands,
                                float sampleRate, float, float, juce::Array<float>* phases, bool logarithmic)
{
    FFTCore::buildMelSpec(spectrum, output, bands, sampleRate, phases, logarithmic);
}

juce::String FFTProcessor::getNoteName() const
{
    if (currentNote < 1 || currentNote > 119)
        return {};
    // Note 69 gives index 9 and octave 5, as the division drops the remainder.
    return noteNames[currentNote % 12] + " " + juce::String(currentNote / 12);
}
