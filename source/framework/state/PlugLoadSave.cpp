#include "framework/state/PlugLoadSave.h"

InternalPlugin::PlugLoadSave::PlugLoadSave(InternalPlugin& ownerPlugin)
    : juce::Thread("Plug Load-Save Thread"), owner(ownerPlugin)
{}

InternalPlugin::PlugLoadSave::~PlugLoadSave() { stopThread(10000); }

bool InternalPlugin::PlugLoadSave::startJob(Job newJob, juce::ValueTree newTree, int stopTimeoutMs, int tag)
{
    const juce::ScopedLock sl(startLock);
    jassert(! isCurrentThread());
    if (isCurrentThread() || ! stopJob(stopTimeoutMs))
        return false;

    tree = std::move(newTree);
    jobTag = tag;
    job = newJob;
    busy = true;
    if (startThread())
        return true;

    busy = false;
    return false;
}

bool InternalPlugin::PlugLoadSave::stopJob(int timeoutMs)
{
    // Never juce::Thread::stopThread here: it kills a thread that overruns its limit. A job that does not
    // stop in time is left to finish, and the caller tries again later.
    const juce::ScopedLock sl(startLock);
    if (! isThreadRunning())
        return true;
    // Every job is told, the settings load too: it may be waiting for the message thread, which may be the
    // caller. A settings load stopped halfway counts as not loaded and is read again (the owner's
    // loadSettingsWhole).
    signalThreadShouldExit();
    notify();
    // A thread whose job has ended is only leaving: yield to it rather than poll in steps of 2 ms.
    for (int spins = 0; spins < 1000 && ! busy.load() && isThreadRunning(); ++spins)
        juce::Thread::yield();
    return waitForThreadToExit(timeoutMs);
}

bool InternalPlugin::PlugLoadSave::isLoadingNow() const noexcept
{
    const auto j = job.load();
    return busy.load() && (j == loadSettingsJob || j == loadStateJob);
}

bool InternalPlugin::PlugLoadSave::isSavingNow() const noexcept
{
    const auto j = job.load();
    return busy.load() && (j == noJob || j == saveCurrentPresetJob);
}

void InternalPlugin::PlugLoadSave::run()
{
    switch (job.load())
    {
        case loadSettingsJob: owner.runLoadSettingsJob(); break;
        case loadStateJob: owner.runLoadStateJob(tree, jobTag); break;
        case saveCurrentPresetJob: break; // preset saving arrives with the presets
        default: break;
    }
    tree = {};
    busy = false;
}
