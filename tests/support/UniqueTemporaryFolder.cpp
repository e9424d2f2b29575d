/*
 * Creates a folder through mkdtemp and ties its removal to the object, while the static create
 * leaves removal to the caller.
 */
#include "support/UniqueTemporaryFolder.h"

#include <cstdlib>
#include <vector>

UniqueTemporaryFolder::UniqueTemporaryFolder(const juce::String& prefix) : folder(create(prefix)) {}

UniqueTemporaryFolder::~UniqueTemporaryFolder()
{
    // A failed create left an invalid File, and there is nothing to delete.
    if (folder != juce::File())
        folder.deleteRecursively();
}

juce::File UniqueTemporaryFolder::create(const juce::String& prefix)
{
    const auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                             .getChildFile(juce::File::createLegalFileName(prefix) + "_XXXXXX")
                             .getFullPathName();
    // mkdtemp writes the final name over the X's, so it needs a writable copy, with one byte more
    // for the terminating zero.
    std::vector<char> path(pattern.toRawUTF8(), pattern.toRawUTF8() + pattern.getNumBytesAsUTF8() + 1);
    if (mkdtemp(path.data()) == nullptr)
        return {};
    return juce::File(juce::String::fromUTF8(path.data()));
}
