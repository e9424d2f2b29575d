/*
 * Creates the preset scanner on the first launch and reuses it after that, stopping a scan still
 * under way before the next job starts; stopping without a scanner does nothing.
 */
#include "framework/plugin/InternalPlugin.h"

#include "framework/state/PresetScanner.h"

// The "Admin" menu's content tools: only an administrator starts them.
void InternalPlugin::launchPresetScanner(int job)
{
    if (! sharedData->isUserAdmin())
        return;

    if (presetScanner == nullptr)
        presetScanner = std::make_unique<Preset_Scanner>(this);
    if (presetScanner->isThreadRunning())
        presetScanner->stop();
    presetScanner->setJob(job);
    presetScanner->startThread();
}

void InternalPlugin::stopPresetScanner()
{
    if (presetScanner != nullptr)
        presetScanner->stop();
}
