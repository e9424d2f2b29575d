#pragma once

#include "framework/plugin/InternalPlugin.h"

// The plug-in object's "Plug Load-Save Thread". It runs one job at a time, set before the thread starts;
// the job's work is the owner's, so this class only sequences and reports it. A job never stops or waits
// for its own thread, and checks threadShouldExit() between its steps so that a stop returns in time.
class InternalPlugin::PlugLoadSave : public juce::Thread
{
public:
    enum Job
    {
        loadSettingsJob = 0,
        noJob = 1,
        loadStateJob = 2,
        saveCurrentPresetJob = 3
    };

    explicit PlugLoadSave(InternalPlugin& ownerPlugin);
    ~PlugLoadSave() override;

    // Asks a running job to stop (waiting at most stopTimeoutMs), then starts job with tree (and the tag
    // the job is handed). Not on this thread itself: a job that wants more work does it inline. False when
    // the running job would not stop.
    bool startJob(Job job, juce::ValueTree tree, int stopTimeoutMs, int tag = 0);

    // Between startJob and the job's end; safe from any thread (the pipeline reads them on the audio thread).
    bool isLoadingNow() const noexcept;
    bool isSavingNow() const noexcept;
    bool isRunning(Job j) const noexcept { return busy.load() && job.load() == j; }
    // Asks the running job to stop and waits at most timeoutMs for it; false when it is still running.
    bool stopJob(int timeoutMs);
    bool isCurrentThread() const noexcept { return juce::Thread::getCurrentThread() == this; }

    // The owner's settings load once: true for the first ask only, until forgetSettingsRequest(). Lock-free,
    // so the message thread can ask while a job holds the settings lock.
    bool askForSettingsOnce() noexcept { return ! settingsAsked.exchange(true); }
    void forgetSettingsRequest() noexcept { settingsAsked.store(false); }
    // Asked and not given up: a settings load is on its way, or done.
    bool isSettingsRequested() const noexcept { return settingsAsked.load(); }

private:
    void run() override;

    InternalPlugin& owner;
    juce::ValueTree tree;
    int jobTag = 0;
    std::atomic<int> job { noJob };
    std::atomic<bool> busy { false };
    std::atomic<bool> settingsAsked { false };
    juce::CriticalSection startLock;

    JUCE_DECLARE_NON_COPYABLE(PlugLoadSave)
};
