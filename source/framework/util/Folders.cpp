/*
 * Composes folder paths on request from two roots held in one process-wide store. Each call copies
 * the roots under the lock, picks the user or machine one and appends the fixed names. A change
 * through setRoots therefore shows in the next call, but not in File objects already handed out.
 */
#include "framework/util/Folders.h"

namespace
{
struct RootStore
{
    // Guards both roots as a pair, so a reader never gets one old and one new root from a single
    // getRoots call.
    juce::CriticalSection lock;
    MakerFolders::Roots roots = MakerFolders::getDefaultRoots();
};

RootStore& rootStore()
{
    // Built on first use, with initialisation that C++ makes thread-safe, so calls do not depend
    // on the order in which static objects are constructed.
    static RootStore store;
    return store;
}

juce::File makerFolderBelow(const juce::File& applicationData)
{
    return applicationData.getChildFile(MakerFolders::applicationSupportName)
        .getChildFile(MakerFolders::makerFolderName);
}
} // namespace

namespace MakerFolders
{
Roots getDefaultRoots()
{
    return { juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory),
             juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory) };
}

Roots getRoots()
{
    auto& store = rootStore();
    const juce::ScopedLock sl(store.lock);
    return store.roots;
}

Roots setRoots(const Roots& newRoots)
{
    auto& store = rootStore();
    const juce::ScopedLock sl(store.lock);
    // Read and replaced under one lock, so the caller gets exactly the roots it displaced and can
    // pass them back to restore them.
    auto previous = store.roots;
    store.roots = newRoots;
    return previous;
}
} // namespace MakerFolders

juce::File sysAppDir() { return makerFolderBelow(MakerFolders::getRoots().machineApplicationData); }
juce::File factoryPresetDir() { return sysAppDir().getChildFile("Presets"); }
juce::File factoryDownloadsDir() { return sysAppDir().getChildFile("Downloads"); }
juce::File factorySampleBanksDir() { return sysAppDir().getChildFile("SampleBanks"); }

juce::File appDir() { return makerFolderBelow(MakerFolders::getRoots().userApplicationData); }
juce::File downloadDirectory() { return appDir().getChildFile("Downloads"); }
// Lies inside downloadDirectory, so code that walks or empties that folder reaches the media too.
juce::File mediaDirectory() { return downloadDirectory().getChildFile("API").getChildFile("Media"); }
juce::File settingsDir() { return appDir().getChildFile("Settings"); }
juce::File layoutsDir() { return appDir().getChildFile("Layouts"); }
juce::File mapsDir() { return appDir().getChildFile("Midi Maps"); }
juce::File midiProfilesDir() { return appDir().getChildFile("MidiProfiles"); }
juce::File testsDir() { return appDir().getChildFile("Tests"); }
juce::File updateDir() { return appDir().getChildFile("Updates"); }
juce::File libraryDir() { return appDir().getChildFile("Library"); }
juce::File presetDir() { return appDir().getChildFile("Presets"); }
juce::File sampleBanksDir() { return appDir().getChildFile("SampleBanks"); }
