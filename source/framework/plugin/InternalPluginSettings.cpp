#include "framework/plugin/InternalPlugin.h"

#include "framework/plugin/HostParameterValues.h"
#include "framework/state/PlugLoadSave.h"

// Settings are what the user sets up once per product: favourites, learnt MIDI and keys, parameters kept
// outside the scene, the live switch. The master shares its product's tree with the shared data, which
// reads the product's file once per process and writes it again when it goes. Every touch of these trees
// holds the shared data's settings lock, since the load runs on the load/save thread while editors on
// the message thread read and write the same tree.

namespace
{
juce::Identifier favouriteKey(int slot) { return InternalPlugin::favouriteKeyPrefix + juce::String(slot); }

constexpr int settingsAfterStateRetryMs = 20;
} // namespace

void InternalPlugin::loadSettingsIfNeeded()
{
    if (! isMaster)
        return;
    // Never the settings lock here: the message thread comes here while a load job may hold it and wait
    // for the message thread (a chain that grows its slots takes the message manager's lock).
    if (! loadSaveThread->askForSettingsOnce())
        return;
    startSettingsLoad();
}

void InternalPlugin::startSettingsLoad()
{
    // A load job that asks for the settings must never stop or wait for its own thread: the settings
    // then load inline, after the state.
    if (loadSaveThread->isCurrentThread())
    {
        if (loadSettingsWhole())
            HostParameterValues::restoreAfterSettings(*this, stateNode, stateHandlesLock);
        return;
    }

    // A state load on its way holds the host's (or the user's) sound, and nothing asks for it again once it
    // is stopped: every preparation asks for the settings, and a host that prepares while its restored state
    // loads would get the product's empty setup. The settings stay asked for and start once it has ended.
    if (loadSaveThread->isRunning(PlugLoadSave::loadStateJob))
    {
        juce::Timer::callAfterDelay(settingsAfterStateRetryMs, [weak = juce::WeakReference<InternalPlugin>(this)] {
            if (auto* self = weak.get())
                self->startSettingsLoad();
        });
        return;
    }

    if (! loadSaveThread->startJob(PlugLoadSave::loadSettingsJob, {}, 1000))
    {
        // The running job would not stop: the next request (each preparation makes one) tries again.
        loadSaveThread->forgetSettingsRequest();
    }
}

bool InternalPlugin::settingsLoadMustStop()
{
    if (! juce::Thread::currentThreadShouldExit())
        return false;
    cutSettingsLoadShort();
    return true;
}

bool InternalPlugin::loadSettingsWhole()
{
    // A stop that comes once every step is done cuts nothing: only a step that gave up counts.
    settingsLoadCut = false;
    loadSettings();
    if (! settingsLoadCut.load())
        return true;
    abandonSettingsLoad();
    return false;
}

void InternalPlugin::abandonSettingsLoad()
{
    // Stopped halfway, the load has read part of the settings into this object: they count as not loaded,
    // so the next request reads them again, and this object's tree is a fresh one of its own again, so
    // that no save writes the half-read state over the stored settings (a tree without "pluginName" is
    // never written).
    {
        const juce::ScopedLock sl(sharedData->getSettingsLock());
        settings = juce::ValueTree(settingsTreeId);
    }
    loadSaveThread->forgetSettingsRequest();
}

void InternalPlugin::loadSettings()
{
    if (settingsLoadMustStop())
        return;

    const juce::ScopedLock sl(sharedData->getSettingsLock());
    settings = sharedData->getSettingsFor(getName());
    settings.setProperty(pluginNameId, getName(), nullptr);

    liveParam->loadScene(settings);
    liveChanged();

    armToRecord = settings.getProperty(armToRecId, armToRecord);

    favouritePresets.clearQuick();
    for (int i = 0; i < numFavourites; ++i)
        favouritePresets.add(settings.getProperty(favouriteKey(i), getProgramName(i)).toString());

    ObjectWithParamArray::loadSettings(settings);
    sharedData->getServiceSettings().applyFrom(settings);
    settingsLoaded(settings);
    sharedData->setSettingsLoaded();
}

void InternalPlugin::saveSettings()
{
    const juce::ScopedLock sl(sharedData->getSettingsLock());

    for (int i = 0; i < numFavourites; ++i)
        settings.setProperty(favouriteKey(i), favouritePresets[i], nullptr);

    liveParam->saveScene(settings);
    settings.setProperty(armToRecId, armToRecord, nullptr);
    ObjectWithParamArray::saveSettings(settings);

    // Only a tree that was loaded for a product is written, to the file of the name it was loaded under
    // (getName() then; in the base destructor getName() is no longer the subclass's): a stored
    // "pluginName" never decides where a file goes.
    if (settings.hasProperty(pluginNameId))
        sharedData->saveSettingsForProduct(settings.getType().toString(), settings);
}

void InternalPlugin::setSetting(const juce::String& key, const juce::var& value)
{
    if (key.isEmpty())
        return;
    const juce::ScopedLock sl(sharedData->getSettingsLock());
    settings.setProperty(key, value, nullptr);
}

juce::var InternalPlugin::getSetting(const juce::String& key, const juce::var& defaultValue) const
{
    if (key.isEmpty())
        return defaultValue;
    const juce::ScopedLock sl(sharedData->getSettingsLock());
    return settings.getProperty(key, defaultValue);
}

juce::String InternalPlugin::getFavourite(int slot) const
{
    const juce::ScopedLock sl(sharedData->getSettingsLock());
    return favouritePresets[slot];
}

void InternalPlugin::setFavourite(int slot, const juce::String& presetName)
{
    if (! juce::isPositiveAndBelow(slot, numFavourites))
        return;
    const juce::ScopedLock sl(sharedData->getSettingsLock());
    while (favouritePresets.size() < numFavourites)
        favouritePresets.add({});
    favouritePresets.set(slot, presetName);
}
