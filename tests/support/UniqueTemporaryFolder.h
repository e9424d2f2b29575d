#pragma once

#include <juce_core/juce_core.h>

// A folder in the temporary directory that no other process can be handed: mkdtemp makes it under a fresh
// name in one step, where a name that is merely free now (getNonexistentChildFile) is free for a test
// running beside this one as well. The folder goes, with everything in it, when the object does.
class UniqueTemporaryFolder
{
public:
    explicit UniqueTemporaryFolder(const juce::String& prefix);
    ~UniqueTemporaryFolder();

    // An invalid File when the folder could not be made.
    const juce::File& getFile() const noexcept { return folder; }

    // Makes such a folder that the caller then owns and deletes.
    static juce::File create(const juce::String& prefix);

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE(UniqueTemporaryFolder)
};
