#pragma once

#include "framework/util/Folders.h"

// Points the user and the machine-wide maker folders into a fresh temporary folder for the
// lifetime of the object, then restores the previous folders and deletes the temporary one.
// Every test that touches the maker folders holds one, so no test reads or writes the real ones.
class TemporaryMakerFolders
{
public:
    TemporaryMakerFolders();
    ~TemporaryMakerFolders();

    // The temporary folder holding both application-data roots ("user" and "machine").
    const juce::File& getRoot() const noexcept { return root; }

    juce::File getUserMakerFolder() const;    // == appDir()
    juce::File getMachineMakerFolder() const; // == sysAppDir()

private:
    juce::File root;
    MakerFolders::Roots previousRoots;

    JUCE_DECLARE_NON_COPYABLE(TemporaryMakerFolders)
};
