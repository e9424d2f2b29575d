#include "framework/state/PlugLoadSave.h"

InternalPlugin::PlugLoadSave::PlugLoadSave(InternalPlugin& ownerPlugin)
    : juce::Thread("Plug Load-Save Thread"), owner(ownerPlugin)
{
}

InternalPlugin::PlugLoadSave::~PlugLoadSave()
{
    stopThread(10000);
}

bool InternalPlugin::PlugLoadSave::startJob(Job newJob, juce::ValueTree newTree, int stopTimeoutMs, int tag)
{
    jassert(! isCurrentThread());
    if (isCurrentThread() || (isThreadRunning() && ! stopThread(stopTimeoutMs)))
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
