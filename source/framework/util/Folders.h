#pragma once

#include <juce_core/juce_core.h>

// The folder layout on disk. The machine-wide maker folder holds content installed for all users
// and is only read; everything the plug-in writes goes below the user maker folder. Nothing here
// creates a folder: writers create one when they first store a file in it.
//
// Each folder is a function so that tests can redirect the two application-data roots to a
// temporary folder (MakerFolders::setRoots). Safe to call from any thread except the audio thread.

juce::File sysAppDir();             // machine-wide "Application Support/Quorvel Software"
juce::File factoryPresetDir();      // sysAppDir / "Presets"
juce::File factoryDownloadsDir();   // sysAppDir / "Downloads"
juce::File factorySampleBanksDir(); // sysAppDir / "SampleBanks"

juce::File appDir();            // user's "Application Support/Quorvel Software"
juce::File downloadDirectory(); // appDir / "Downloads"
juce::File mediaDirectory();    // downloadDirectory / "API" / "Media"
juce::File settingsDir();       // appDir / "Settings"
juce::File layoutsDir();        // appDir / "Layouts"
juce::File mapsDir();           // appDir / "Midi Maps"
juce::File midiProfilesDir();   // appDir / "MidiProfiles" (MIDI controller profiles)
juce::File testsDir();          // appDir / "Tests"
juce::File updateDir();         // appDir / "Updates"
juce::File libraryDir();        // appDir / "Library"
juce::File presetDir();         // appDir / "Presets"
juce::File sampleBanksDir();    // appDir / "SampleBanks"

namespace MakerFolders
{
inline constexpr const char* applicationSupportName = "Application Support";
inline constexpr const char* makerFolderName = "Quorvel Software";

// The application-data folders below which "Application Support/Quorvel Software" lies.
struct Roots
{
    juce::File userApplicationData;
    juce::File machineApplicationData;
};

// JUCE's user and common application-data locations (on Linux ~/.config and /opt).
Roots getDefaultRoots();

Roots getRoots();

// Test hook: points both maker folders below the given roots. Returns the roots it replaced.
Roots setRoots(const Roots& newRoots);
} // namespace MakerFolders
