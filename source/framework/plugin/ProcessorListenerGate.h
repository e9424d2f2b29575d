#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Stands between a processor and one listener, so that removing the listener also waits for the calls
// already on their way to it. A processor hands a listener out under its lock and calls it outside, so
// without this a call can still arrive after removeListener has returned: a VST3 host's controller lets
// go of its processor right after removing itself, on the host's thread, while a change announced on our
// message thread may be about to reach it.
//
// Calls through the gate never block (the audio thread may be one of the callers); only close() waits.
class ProcessorListenerGate : public juce::AudioProcessorListener
{
public:
    explicit ProcessorListenerGate(juce::AudioProcessorListener& listener) : target(listener) {}

    bool leadsTo(const juce::AudioProcessorListener* listener) const noexcept { return listener == &target; }
    bool isOpen() const noexcept { return open.load(); }
    void reopen() noexcept { open.store(true); }
    // Lets no further call through and returns once no call that got through is running on another thread.
    // A call that led to this one on the calling thread (a listener removing itself) is not waited for.
    void close() noexcept;

    void audioProcessorParameterChanged(juce::AudioProcessor* processor, int index, float value) override;
    void audioProcessorChanged(juce::AudioProcessor* processor, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor* processor, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor* processor, int index) override;

private:
    template <typename Call>
    void pass(Call&& call);
    int callsRunningOnThisThread() const noexcept;

    juce::AudioProcessorListener& target;
    std::atomic<bool> open { true };
    // Calls that have entered, whether or not they got through.
    std::atomic<int> callsEntered { 0 };

    JUCE_DECLARE_NON_COPYABLE(ProcessorListenerGate)
};
