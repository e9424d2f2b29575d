/*
 * Runs the preset scanner's export jobs on a test plug-in and looks at what arrives in the
 * installers folder. A test writes preset files, makes them known to the plug-in, and then calls
 * runJob, which waits for the scanner thread while pumping messages. Packs are copied below a
 * folder named after the plug-in and zipped next to their copies.
 */
#include "framework/state/PresetTestFixture.h"

#include "framework/state/PresetScanner.h"

namespace
{
using Scanner = InternalPlugin::Preset_Scanner;
}

// Jobs start for an administrator alone, so SetUp grants that role, and the installers folder is
// moved below the temporary root.
class ContentToolsTest : public PresetTest
{
protected:
    void SetUp() override
    {
        setAdmin(true);
        installers = folders.getRoot().getChildFile("desktop/pack_installers");
    }

    // Runs one job to its end, pumping the message thread that the scanner waits on.
    bool runJob(int job, int timeoutMs = 8000)
    {
        // Launched twice on purpose. The first launch brings the scanner into being; its thread is
        // then stopped so that the folder can be changed before the second launch does the real
        // work.
        plugin.launchPresetScanner(job);
        auto* scanner = plugin.getPresetScanner();
        // No scanner exists if the launch was refused, as it is without administrator rights.
        if (scanner == nullptr)
            return false;
        scanner->stopThread(Scanner::stopTimeoutMs);
        scanner->setInstallersFolder(installers);
        plugin.launchPresetScanner(job);
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
        while (scanner->isThreadRunning())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            pump(5);
        }
        return true;
    }

    void loadCurrent(const juce::String& name)
    {
        // The preset has to be registered before it can be loaded by name. A failed wait ends this
        // helper, not the calling test.
        plugin.addPreset(plugin.getPresetFile(name));
        plugin.loadPreset(name, false);
        ASSERT_TRUE(waitForStateLoad(plugin));
    }

    juce::File installers;
};

TEST_F(ContentToolsTest, OnlyAnAdministratorStartsAJob)
{
    setAdmin(false);
    plugin.getSharedData().logout();
    plugin.launchPresetScanner(Scanner::exportCurrentJob);
    EXPECT_EQ(plugin.getPresetScanner(), nullptr);
}

TEST_F(ContentToolsTest, ExportCurrentOfAUserPresetDoesNothing)
{
    writePreset(userPluginFolder(), "User", "Mine");
    loadCurrent("Mine");
    ASSERT_TRUE(runJob(Scanner::exportCurrentJob));
    EXPECT_FALSE(installers.getChildFile("Test_Plugin").exists());
}

TEST_F(ContentToolsTest, ExportCopiesOnceKeepsBlanksInsideAndZipsThePack)
{
    const auto file = writePreset(userPluginFolder(), "Acid Pack", "Deep Bass");
    loadCurrent("Deep Bass");

    ASSERT_TRUE(runJob(Scanner::exportCurrentJob));
    // The plug-in name gets an underscore in the outer folder, but below "Presets" the names of
    // plug-in and pack keep their blanks.
    const auto packRoot = installers.getChildFile("Test_Plugin/Acid Pack");
    const auto copy = packRoot.getChildFile("Presets/Test Plugin/Acid Pack/Deep Bass.fx");
    ASSERT_TRUE(copy.existsAsFile());
    EXPECT_EQ(copy.loadFileAsString(), file.loadFileAsString());

    // A second export copies nothing: the copy already there is kept as it is.
    copy.replaceWithText("marker");
    ASSERT_TRUE(runJob(Scanner::exportCurrentJob));
    EXPECT_EQ(copy.loadFileAsString(), "marker");

    // Called directly, on the test's own thread, which is possible because runJob has waited for
    // the job to end.
    plugin.getPresetScanner()->zip_all_packs();
    const auto archive = installers.getChildFile("Test_Plugin/Acid Pack.zip");
    ASSERT_TRUE(archive.existsAsFile());
    juce::ZipFile zip(archive);
    // Entry paths start at "Presets", not at the pack folder, and the archive holds nothing else.
    ASSERT_EQ(zip.getNumEntries(), 1);
    EXPECT_EQ(zip.getEntry(0)->filename, "Presets/Test Plugin/Acid Pack/Deep Bass.fx");
}

TEST_F(ContentToolsTest, ExportAllPacksSkipsUserAndArchivesEachPack)
{
    writePreset(userPluginFolder(), "Acid", "One");
    writePreset(userPluginFolder(), "User", "Two");
    for (const auto* name : { "One", "Two" })
        plugin.addPreset(plugin.getPresetFile(name));
    // Both packs are entered in the pack tree, so that "User" is missing from the result because
    // it was skipped and not because it was unknown.
    plugin.getPackTree().getOrCreateChildWithName("Acid", nullptr).setProperty("name", "Acid", nullptr);
    plugin.getPackTree().getOrCreateChildWithName("User", nullptr).setProperty("name", "User", nullptr);

    ASSERT_TRUE(runJob(Scanner::exportAllPacksJob));
    EXPECT_TRUE(installers.getChildFile("Test_Plugin/Acid/Presets/Test Plugin/Acid/One.fx").existsAsFile());
    EXPECT_FALSE(installers.getChildFile("Test_Plugin/User").exists());
    EXPECT_TRUE(installers.getChildFile("Test_Plugin/Acid.zip").existsAsFile());
    // Progress is reported from zero, so the first preset of the pack shows 0.0%.
    EXPECT_TRUE(messageWindows.getMessages().contains("EXPORT - Acid : One 0.0%"));
}
