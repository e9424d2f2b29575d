#pragma once

#include <juce_core/juce_core.h>

// Makes a folder unwritable for the calling thread for the lifetime of the object: its write bits go,
// and a thread running as root also lays down the capability that lets root write anywhere (for this
// thread only, until the object goes), so the folder refuses new and replaced files as it would for a
// user. Restores both afterwards.
class UnwritableFolder
{
public:
    explicit UnwritableFolder(juce::File folder);
    ~UnwritableFolder();

    // False when the folder could not be made unwritable here; the test should skip then.
    bool isInForce() const noexcept { return inForce; }

private:
    juce::File folder;
    bool droppedOverride = false, inForce = false;

    JUCE_DECLARE_NON_COPYABLE(UnwritableFolder)
};
