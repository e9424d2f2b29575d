#pragma once

#include "dsp/convolution/NonUniformConvolver.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <mutex>

// Convolution with a response that can be replaced while the audio runs: a new response is trimmed of
// leading and trailing silence (below -80 dB), resampled to the prepared rate and normalised (to 0.125 over
// the root of its energy) as juce::dsp::Convolution does, built into a NonUniformConvolver on a thread of
// its own, and crossfaded in over 50 ms on the audio thread, which never waits. Mono: the response's first
// channel serves every channel. No latency.
//
// Threads: loadImpulseResponse from any thread but the audio thread, one at a time; prepare on the preparing
// thread while no block runs (it builds on the calling thread, a pending response first); process on the
// audio thread; reset on the audio thread or while no block runs. Engines leave the audio thread through
// single slots that the builder empties, so nothing is freed there.
class SwappableConvolution
{
public:
    SwappableConvolution();
    ~SwappableConvolution();

    void loadImpulseResponse(juce::AudioBuffer<float>&& response, double sampleRate, bool trim, bool normalise);
    void prepare(const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    // The first channels (at most the prepared count) of n samples, in place.
    void process(float* const* channels, int numChannels, int numSamples) noexcept;

    // The response in use on the audio thread, in samples at the prepared rate.
    int getCurrentIRSize() const noexcept { return currentSize.load(std::memory_order_relaxed); }
    int getLatency() const noexcept { return 0; }

private:
    class Builder;
    struct Request
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 44100.0;
        bool trim = false, normalise = false;
    };

    // Caller holds factoryLock.
    std::unique_ptr<NonUniformConvolver> makeEngine() const;
    void takeRequest(Request& request);
    bool runPendingRequest(); // builder thread or prepare: true when one was built
    void collectRetired() noexcept;
    void install(NonUniformConvolver* engine) noexcept;

    mutable std::mutex factoryLock; // the response and the block set-up, while an engine is made of them
    std::mutex requestLock;         // pendingRequest only, held for a moment
    juce::dsp::ProcessSpec spec { 44100.0, 128, 2 };
    juce::AudioBuffer<float> response; // trimmed, at responseRate
    double responseRate = 44100.0;
    bool normaliseResponse = false;
    std::unique_ptr<Request> pendingRequest;

    std::atomic<NonUniformConvolver*> pendingEngine { nullptr }, retiredEngine { nullptr };
    std::unique_ptr<NonUniformConvolver> current, previous; // audio thread (and prepare)
    std::atomic<int> currentSize { 0 };
    juce::LinearSmoothedValue<float> fade; // the previous engine's share
    juce::AudioBuffer<float> fadeBuffer, previousOutput;
    bool prepared = false;

    std::unique_ptr<Builder> builder;

    JUCE_DECLARE_NON_COPYABLE(SwappableConvolution)
};
