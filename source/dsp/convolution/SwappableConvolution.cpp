/*
 * Replaces convolution responses under running audio by passing whole engines between threads
 * through two single-pointer slots. A loaded response waits in pendingRequest until the builder
 * thread cuts it to one channel, resamples and scales it, and leaves the finished engine in
 * pendingEngine. process picks it up, fades over from the old engine and gives that one back
 * through retiredEngine, which the builder empties. A slot owns what it holds. prepare bypasses
 * pendingEngine and builds current itself; it takes factoryLock before requestLock.
 */
#include "dsp/convolution/SwappableConvolution.h"

#include <cmath>
#include <numeric>

namespace
{
constexpr double fadeSeconds = 0.05;
constexpr int builderPollMs = 50;

// The response's first channel; an empty one plays as a unit impulse.
juce::AudioBuffer<float> firstChannelOf(const juce::AudioBuffer<float>& samples)
{
    if (samples.getNumChannels() == 0 || samples.getNumSamples() == 0)
    {
        juce::AudioBuffer<float> unit(1, 1);
        unit.setSample(0, 0, 1.0f);
        return unit;
    }
    juce::AudioBuffer<float> result(1, samples.getNumSamples());
    result.copyFrom(0, 0, samples.getReadPointer(0), samples.getNumSamples());
    return result;
}

// Without the leading and trailing samples below -80 dB; a response that is silence throughout becomes one
// zero sample.
juce::AudioBuffer<float> trimmed(const juce::AudioBuffer<float>& samples)
{
    const float threshold = juce::Decibels::decibelsToGain(-80.0f);
    const int n = samples.getNumSamples();
    const float* x = samples.getReadPointer(0);
    int begin = 0;
    while (begin < n && std::abs(x[begin]) < threshold)
        ++begin;
    if (begin == n)
    {
        juce::AudioBuffer<float> silence(1, 1);
        silence.clear();
        return silence;
    }
    // begin is a loud sample at this point, so this loop stops there at the latest and begin + end
    // stays below n. Ten samples with 2 quiet ones in front and 3 behind leave 5, copied from
    // index 2.
    int end = 0;
    while (end < n && std::abs(x[n - 1 - end]) < threshold)
        ++end;
    juce::AudioBuffer<float> result(1, juce::jmax(1, n - (begin + end)));
    result.copyFrom(0, 0, x + begin, result.getNumSamples());
    return result;
}

// Equal rates return a plain copy. Otherwise the ratio counts input samples per output sample:
// 1000 samples taken from 48000 to 96000 Hz have a ratio of 0.5 and become 2000.
juce::AudioBuffer<float> resampled(const juce::AudioBuffer<float>& samples, double from, double to)
{
    if (from == to)
        return samples;
    const double ratio = from / to;
    juce::AudioBuffer<float> original = samples;
    // The source reads this buffer in place rather than copying it, so original has to outlive
    // both audio sources.
    juce::MemoryAudioSource source(original, false);
    juce::ResamplingAudioSource resampler(&source, false, samples.getNumChannels());
    const int length = juce::roundToInt(juce::jmax(1.0, samples.getNumSamples() / ratio));
    resampler.setResamplingRatio(ratio);
    resampler.prepareToPlay(length, from);
    juce::AudioBuffer<float> result(samples.getNumChannels(), length);
    resampler.getNextAudioBlock({ &result, 0, result.getNumSamples() });
    return result;
}

void normalise(juce::AudioBuffer<float>& samples)
{
    const float* x = samples.getReadPointer(0);
    const float energy = std::accumulate(x, x + samples.getNumSamples(), 0.0f,
                                         [](float sum, float s) { return sum + s * s; });
    const float factor = energy < 1e-8f ? 1.0f : 0.125f / std::sqrt(energy);
    juce::FloatVectorOperations::multiply(samples.getWritePointer(0), factor, samples.getNumSamples());
}
} // namespace

//==== The builder thread ==============================================================================
class SwappableConvolution::Builder : public juce::Thread
{
public:
    explicit Builder(SwappableConvolution& ownerToServe) : juce::Thread("Convolution builder"), owner(ownerToServe) {}

    // The audio thread never signals this one, so the timed wait is what gets retired engines
    // freed while no response arrives. The notify in loadImpulseResponse ends the wait early.
    void run() override
    {
        while (! threadShouldExit())
        {
            owner.collectRetired();
            if (! owner.runPendingRequest())
                wait(builderPollMs);
        }
    }

private:
    SwappableConvolution& owner;
};

//==== Construction ====================================================================================
SwappableConvolution::SwappableConvolution() : builder(std::make_unique<Builder>(*this))
{
    // A unit impulse until a first response arrives.
    response.setSize(1, 1);
    response.setSample(0, 0, 1.0f);
    builder->startThread();
}

SwappableConvolution::~SwappableConvolution()
{
    // A build in progress ends within its own time; the thread checks for exit between builds.
    builder->stopThread(20000);
    // The slots hold raw pointers, so their engines are deleted by hand, and only once the builder
    // can no longer fill or empty them.
    delete pendingEngine.exchange(nullptr);
    delete retiredEngine.exchange(nullptr);
}

//==== Responses (loading threads and the builder) =====================================================
void SwappableConvolution::loadImpulseResponse(juce::AudioBuffer<float>&& samples, double sampleRate, bool trim,
                                               bool normaliseIt)
{
    auto request = std::make_unique<Request>();
    request->samples = std::move(samples);
    request->sampleRate = sampleRate;
    request->trim = trim;
    request->normalise = normaliseIt;
    {
        const std::lock_guard<std::mutex> lock(requestLock);
        pendingRequest = std::move(request); // a newer response replaces one not yet built
    }
    builder->notify();
}

// Keeps the response at its own rate, so that each prepare resamples from the source material and
// not from an earlier result.
void SwappableConvolution::takeRequest(Request& request)
{
    auto first = firstChannelOf(request.samples);
    response = request.trim ? trimmed(first) : std::move(first);
    responseRate = request.sampleRate;
    normaliseResponse = request.normalise;
}

std::unique_ptr<NonUniformConvolver> SwappableConvolution::makeEngine() const
{
    // The energy is measured after resampling, at the rate that will play. Without normalising,
    // the gain makes up for the changed number of samples: from 48000 to 96000 Hz there are twice
    // as many, each scaled by 0.5.
    auto samples = resampled(response, responseRate, spec.sampleRate);
    if (normaliseResponse)
        normalise(samples);
    else
        samples.applyGain((float) (responseRate / spec.sampleRate));
    return std::make_unique<NonUniformConvolver>(samples.getReadPointer(0), samples.getNumSamples(),
                                                 (int) spec.maximumBlockSize, (int) spec.numChannels);
}

// requestLock is released before factoryLock is waited for. A loading thread is thus not held up
// by a build, and the two locks are never taken in the opposite order to prepare.
bool SwappableConvolution::runPendingRequest()
{
    std::unique_ptr<Request> request;
    {
        const std::lock_guard<std::mutex> lock(requestLock);
        request = std::move(pendingRequest);
    }
    if (request == nullptr)
        return false;

    const std::lock_guard<std::mutex> lock(factoryLock);
    takeRequest(*request);
    delete pendingEngine.exchange(makeEngine().release()); // one the audio thread had not taken yet goes
    return true;
}

void SwappableConvolution::collectRetired() noexcept { delete retiredEngine.exchange(nullptr); }

//==== Preparation (no block runs) =====================================================================
void SwappableConvolution::prepare(const juce::dsp::ProcessSpec& newSpec)
{
    // Waits for a build in progress, so that the builder cannot publish an engine of the old
    // set-up after pendingEngine is emptied below.
    const std::lock_guard<std::mutex> lock(factoryLock);
    spec = newSpec;
    // process keeps at most two channel pointers and advances by the maximum block: 3 channels
    // become 2, and a block of 0, which would never advance, becomes 1.
    spec.numChannels = juce::jlimit(1u, 2u, spec.numChannels);
    spec.maximumBlockSize = juce::jmax(1u, spec.maximumBlockSize);
    {
        const std::lock_guard<std::mutex> requestGuard(requestLock);
        if (pendingRequest != nullptr)
            takeRequest(*pendingRequest);
        pendingRequest.reset();
    }
    delete pendingEngine.exchange(nullptr); // built for the old rate or block
    collectRetired();
    previous.reset();
    current = makeEngine();
    currentSize = current->getResponseLength();

    fade.reset(spec.sampleRate, fadeSeconds);
    fade.setCurrentAndTargetValue(1.0f);
    fadeBuffer.setSize(1, (int) spec.maximumBlockSize);
    previousOutput.setSize((int) spec.numChannels, (int) spec.maximumBlockSize);
    prepared = true;
}

//==== The block (audio thread) ========================================================================
void SwappableConvolution::install(NonUniformConvolver* engine) noexcept
{
    // The caller has found previous empty; otherwise this move would free an engine on the audio
    // thread.
    previous = std::move(current);
    current.reset(engine);
    currentSize.store(engine->getResponseLength(), std::memory_order_relaxed);
    // The jump to 1 makes the ramp start from the old engine's full share; at 48000 Hz it then
    // takes 2400 samples to reach 0.
    fade.setCurrentAndTargetValue(1.0f);
    fade.setTargetValue(0.0f);
}

void SwappableConvolution::reset() noexcept
{
    // Ends a fade at once. If the slot is still taken, previous stays here unheard until process
    // can hand it over.
    fade.setCurrentAndTargetValue(1.0f);
    if (current != nullptr)
        current->reset();
    if (previous != nullptr && retiredEngine.load() == nullptr)
        retiredEngine.store(previous.release());
}

void SwappableConvolution::process(float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! prepared || current == nullptr)
        return;
    numChannels = juce::jmin(numChannels, (int) spec.numChannels);

    // A finished fade's engine leaves as soon as the slot is free; only then may a new one come in.
    if (previous != nullptr && ! fade.isSmoothing() && retiredEngine.load() == nullptr)
        retiredEngine.store(previous.release());
    // The builder only empties retiredEngine, so a slot seen free here stays free until this
    // thread stores into it. An engine that was just retired holds back the next one until it has
    // been collected.
    if (previous == nullptr && retiredEngine.load() == nullptr)
        if (auto* engine = pendingEngine.exchange(nullptr))
            install(engine);

    const int most = (int) spec.maximumBlockSize;
    // A call longer than the prepared block is cut to fit the buffers: 1200 samples at a maximum
    // of 512 run as 512, 512 and 176.
    for (int start = 0; start < numSamples; start += most)
    {
        const int n = juce::jmin(most, numSamples - start);
        float* piece[2] {};
        for (int c = 0; c < numChannels; ++c)
            piece[c] = channels[c] + start;

        if (! fade.isSmoothing() || previous == nullptr)
        {
            current->process(piece, piece, numChannels, n);
            continue;
        }

        // The previous engine's output fades out as the new one's fades in.
        float* share = fadeBuffer.getWritePointer(0);
        for (int i = 0; i < n; ++i)
            share[i] = fade.getNextValue();
        float* old[2] {};
        for (int c = 0; c < numChannels; ++c)
        {
            // Both engines need the same input and current overwrites it in place, so previous
            // works on a copy.
            old[c] = previousOutput.getWritePointer(c);
            juce::FloatVectorOperations::copy(old[c], piece[c], n);
        }
        previous->process(old, old, numChannels, n);
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply(old[c], share, n);
        // Turns each share s into 1 - s, for example 0.75 into 0.25, so that the two engines'
        // shares add up to 1.
        juce::FloatVectorOperations::multiply(share, -1.0f, n);
        juce::FloatVectorOperations::add(share, 1.0f, n);
        current->process(piece, piece, numChannels, n);
        for (int c = 0; c < numChannels; ++c)
        {
            juce::FloatVectorOperations::multiply(piece[c], share, n);
            juce::FloatVectorOperations::add(piece[c], old[c], n);
        }
        if (! fade.isSmoothing() && retiredEngine.load() == nullptr)
            retiredEngine.store(previous.release());
    }
}
