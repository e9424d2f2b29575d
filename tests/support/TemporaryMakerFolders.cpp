/*
 * Swaps the process-wide folder roots on construction and puts them back on destruction. Both
 * getters build their paths from the same root and names, without asking MakerFolders.
 */
#include "support/TemporaryMakerFolders.h"

#include "support/UniqueTemporaryFolder.h"

TemporaryMakerFolders::TemporaryMakerFolders()
    // CTest runs test processes in parallel, and two of them must never share (and delete) one root.
    : root(UniqueTemporaryFolder::create("VantorelMakerFolders"))
{
    // setRoots hands back the roots it replaces, so nested objects must be destroyed in reverse
    // order.
    previousRoots = MakerFolders::setRoots({ root.getChildFile("user"), root.getChildFile("machine") });
}

TemporaryMakerFolders::~TemporaryMakerFolders()
{
    // Restored before the delete, so the roots never name a folder that is already gone.
    MakerFolders::setRoots(previousRoots);
    root.deleteRecursively();
}

juce::File TemporaryMakerFolders::getUserMakerFolder() const
{
    return root.getChildFile("user")
        .getChildFile(MakerFolders::applicationSupportName)
        .getChildFile(MakerFolders::makerFolderName);
}

juce::File TemporaryMakerFolders::getMachineMakerFolder() const
{
    return root.getChildFile("machine")
        .getChildFile(MakerFolders::applicationSupportName)
        .getChildFile(MakerFolders::makerFolderName);
}
