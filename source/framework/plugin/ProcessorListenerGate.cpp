#include "framework/plugin/ProcessorListenerGate.h"

#include <thread>

namespace
{
// The calls through gates running on this thread, innermost first; each lives on its caller's stack.
struct RunningCall
{
    const ProcessorListenerGate* gate;
    const RunningCall* outer;
};
thread_local const RunningCall* innermostCall = nullptr;

constexpr int yieldsBeforeSleeping = 1000;
} // namespace

template <typename Call>
void ProcessorListenerGate::pass(Call&& call)
{
    // Entering before looking at the gate pairs with close() shutting it before counting: either this call
    // sees the gate shut, or close() sees this call and waits for it (both sequentially consistent).
    callsEntered.fetch_add(1);
    if (open.load())
    {
        const RunningCall running { this, innermostCall };
        innermostCall = &running;
        call(target);
        innermostCall = running.outer;
    }
    callsEntered.fetch_sub(1);
}

int ProcessorListenerGate::callsRunningOnThisThread() const noexcept
{
    int calls = 0;
    for (auto* running = innermostCall; running != nullptr; running = running->outer)
        if (running->gate == this)
            ++calls;
    return calls;
}

void ProcessorListenerGate::close() noexcept
{
    open.store(false);
    const auto ownCalls = callsRunningOnThisThread();
    // The calls waited for are a listener's own work (on the message thread, the same as any message the
    // caller's MessageManagerLock would wait for); short ones are met by yielding.
    for (int waits = 0; callsEntered.load() > ownCalls; ++waits)
    {
        if (waits < yieldsBeforeSleeping)
            std::this_thread::yield();
        else
            juce::Thread::sleep(1);
    }
}

void ProcessorListenerGate::audioProcessorParameterChanged(juce::AudioProcessor* processor, int index, float value)
{
    pass([&](auto& listener) { listener.audioProcessorParameterChanged(processor, index, value); });
}

void ProcessorListenerGate::audioProcessorChanged(juce::AudioProcessor* processor, const ChangeDetails& details)
{
    pass([&](auto& listener) { listener.audioProcessorChanged(processor, details); });
}

void ProcessorListenerGate::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor* processor, int index)
{
    pass([&](auto& listener) { listener.audioProcessorParameterChangeGestureBegin(processor, index); });
}

void ProcessorListenerGate::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor* processor, int index)
{
    pass([&](auto& listener) { listener.audioProcessorParameterChangeGestureEnd(processor, index); });
}
