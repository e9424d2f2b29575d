#include "support/TemporaryMakerFolders.h"

TemporaryMakerFolders::TemporaryMakerFolders()
    : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getNonexistentChildFile ("VantorelMakerFolders", {}, false))
{
    root.createDirectory();
    previousRoots = MakerFolders::setRoots ({ root.getChildFile ("user"), root.getChildFile ("machine") });
}

TemporaryMakerFolders::~TemporaryMakerFolders()
{
    MakerFolders::setRoots (previousRoots);
    root.deleteRecursively();
}

juce::File TemporaryMakerFolders::getUserMakerFolder() const
{
    return root.getChildFile ("user").getChildFile (MakerFolders::applicationSupportName)
               .getChildFile (MakerFolders::makerFolderName);
}

juce::File TemporaryMakerFolders::getMachineMakerFolder() const
{
    return root.getChildFile ("machine").getChildFile (MakerFolders::applicationSupportName)
               .getChildFile (MakerFolders::makerFolderName);
}
