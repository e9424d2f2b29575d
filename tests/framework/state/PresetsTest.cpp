#include "framework/state/PresetTestFixture.h"

#include "framework/util/SharedHelpers.h"

#include <atomic>
#include <memory>

TEST_F(PresetTest, SavedFileHoldsTheMetadataTheAssetAndThePluginNode)
{
    // A handle to the same tree that nameCurrentPreset changes, so all the edits below land in one
    // set of metadata.
    auto meta = plugin.getCurrentMetadata();
    nameCurrentPreset("My Preset");
    meta.setProperty("pack", "Rock", nullptr);
    // owned and state are present in memory but must not reach the file, while tags must.
    meta.setProperty("owned", true, nullptr);
    meta.setProperty("state", "00ff", nullptr);
    meta.setProperty("tags", "dark", nullptr);

    plugin.saveCurrentPreset();

    // An ordinary user always saves into "User", whatever the metadata's pack.
    const auto file = userPluginFolder().getChildFile("User/My Preset.fx");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_TRUE(file.loadFileAsString().startsWith("<?xml"));
    const auto xml = juce::parseXML(file);
    // Stops the test here, since every line below dereferences xml.
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "Preset");
    EXPECT_EQ(xml->getStringAttribute("product_name"), "Test Plugin");
    EXPECT_EQ(xml->getStringAttribute("product_version"), "9.37");
    EXPECT_EQ(xml->getStringAttribute("preset_name"), "My Preset");
    EXPECT_EQ(xml->getStringAttribute("name"), "My Preset");
    // The attribute keeps the metadata's pack although the file lies in "User", so folder and
    // attribute can differ.
    EXPECT_EQ(xml->getStringAttribute("pack"), "Rock");
    EXPECT_EQ(xml->getStringAttribute("tags"), "dark");
    EXPECT_FALSE(xml->hasAttribute("owned"));
    EXPECT_FALSE(xml->hasAttribute("state"));
    // The two indexed reads below need both children. Their order is fixed: the asset first, then
    // the plug-in's node.
    ASSERT_GE(xml->getNumChildElements(), 2);
    EXPECT_EQ(xml->getChildElement(0)->getTagName(), "asset");
    EXPECT_EQ(xml->getChildElement(1)->getTagName(), "TestPlugin");
}

TEST_F(PresetTest, AdministratorSavesIntoTheMetadatasPackOrCore)
{
    setAdmin(true);
    ASSERT_TRUE(plugin.getSharedData().isUserAdmin());

    // No pack has been set yet, so an administrator's save falls back to "Core".
    nameCurrentPreset("Lead");
    plugin.saveCurrentPreset();
    EXPECT_TRUE(userPluginFolder().getChildFile("Core/Lead.fx").existsAsFile());

    plugin.setPack("Acid");
    // The second save goes to the new pack and also removes the copy in "Core".
    plugin.saveCurrentPreset();
    EXPECT_TRUE(userPluginFolder().getChildFile("Acid/Lead.fx").existsAsFile());
    EXPECT_FALSE(userPluginFolder().getChildFile("Core/Lead.fx").exists()) << "one pack per preset name";
}

TEST_F(PresetTest, NewestCopyWinsAndSavingDeletesCopiesInOtherPacks)
{
    const auto older = writePreset(userPluginFolder(), "A", "Bass");
    const auto newer = writePreset(userPluginFolder(), "B", "Bass");
    // The times are set by hand because two files written in quick succession could carry the same
    // one. The copy in B ends up an hour newer.
    older.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::hours(2));
    newer.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::hours(1));

    // The lookup ignores case, so both spellings lead to the newer file.
    EXPECT_EQ(plugin.getPresetFile("bass"), newer);
    EXPECT_EQ(plugin.getPresetFile("BASS"), newer);

    nameCurrentPreset("Bass");
    plugin.saveCurrentPreset();
    // The save goes into "User", so the copies in A and B both count as other packs and are
    // deleted.
    EXPECT_FALSE(older.exists());
    EXPECT_FALSE(newer.exists());
    EXPECT_EQ(plugin.getPresetFile("Bass"), userPluginFolder().getChildFile("User/Bass.fx"));
}

TEST_F(PresetTest, MachineWidePresetIsFoundLoadedAndSavedIntoTheUserFolder)
{
    const auto factory = writePreset(machinePluginFolder(), "Core", "Warm Pad", { { "tags", "pad" } });
    EXPECT_EQ(plugin.getPresetFile("Warm Pad"), factory);

    plugin.loadPreset("warm pad", false);
    // The current name takes the file's spelling, not the lower-case one that was asked for.
    EXPECT_EQ(plugin.getCurrentPresetName(), "Warm Pad");
    EXPECT_EQ(plugin.getCurrentMetadata()["tags"].toString(), "pad");
    // The state has to be in before the save, which writes the plug-in's node along with the
    // metadata.
    ASSERT_TRUE(waitForStateLoad(plugin));

    plugin.saveCurrentPreset();
    EXPECT_TRUE(userPluginFolder().getChildFile("User/Warm Pad.fx").existsAsFile());
    EXPECT_TRUE(factory.existsAsFile()) << "machine-wide content is only read";
    // A machine-wide copy counts as found, so the service is not asked for the preset.
    EXPECT_EQ(requestsFor("presets/download_preset/"), 0);
}

TEST_F(PresetTest, LoadingTheCurrentPresetNeedsTheForceFlag)
{
    const auto file = writePreset(userPluginFolder(), "User", "Keys", { { "tags", "first" } });
    plugin.loadPreset("Keys", false);
    ASSERT_TRUE(waitForStateLoad(plugin));
    EXPECT_EQ(plugin.getCurrentMetadata()["tags"].toString(), "first");

    // Overwrites the same file, so the tags reveal whether a later load really read the disk
    // again.
    writePreset(userPluginFolder(), "User", "Keys", { { "tags", "second" } });
    // "keys" is taken as the current "Keys" in spite of the case, so the load is skipped and the
    // tags stay "first".
    plugin.loadPreset("keys", false);
    EXPECT_EQ(plugin.getCurrentMetadata()["tags"].toString(), "first");

    plugin.loadPreset("keys", true);
    ASSERT_TRUE(waitForStateLoad(plugin));
    EXPECT_EQ(plugin.getCurrentMetadata()["tags"].toString(), "second");
}

TEST_F(PresetTest, HostileNamesAddressOnlyThemselvesAndStayInsideThePluginFolder)
{
    const auto victim = writePreset(userPluginFolder(), "User", "Victim");
    // "a*b" without its star is "ab", which equals "Ab" when case is ignored. A lookup that merely
    // dropped illegal characters would hit this file.
    const auto neighbour = writePreset(userPluginFolder(), "User", "Ab");
    // Lies in the presets folder but outside the plug-in's own, as a target for names that climb
    // with "..".
    const auto outside = presetDir().getChildFile("X.fx");
    outside.replaceWithText("<Preset name=\"X\"/>");

    for (const auto* hostile : { "a*b", "?", "*", "a/b", "..", "../../x", "../X" })
    {
        SCOPED_TRACE(hostile);
        // An empty File means not found: wildcards and path parts must not match any existing
        // preset.
        EXPECT_EQ(plugin.getPresetFile(hostile), juce::File());
        plugin.removePreset(hostile);
        EXPECT_TRUE(victim.existsAsFile());
        EXPECT_TRUE(neighbour.existsAsFile());
        EXPECT_TRUE(outside.existsAsFile());

        // Saving under such a name writes one file inside the plug-in's "User" folder.
        plugin.clearMetaAndState();
        nameCurrentPreset(hostile);
        plugin.saveCurrentPreset();
        const auto saved = plugin.getPresetFile(hostile);
        // The name may or may not be found again after the save, and both are accepted. A file
        // that is found is deleted, so the next name starts with the same three files.
        if (saved != juce::File())
        {
            EXPECT_TRUE(saved.isAChildOf(userPluginFolder().getChildFile("User")));
            saved.deleteFile();
        }
    }
    EXPECT_EQ(requestsFor("presets/download_preset/"), 0);
}

TEST_F(PresetTest, UnreadablePresetIsDeletedOnlyInTheUserFolder)
{
    const auto userFile = userPluginFolder().getChildFile("User/Broken.fx");
    const auto machineFile = machinePluginFolder().getChildFile("Core/Cracked.fx");
    for (const auto& f : { userFile, machineFile })
    {
        f.getParentDirectory().createDirectory();
        // Well-formed XML, but without a name or child nodes, which is enough to count as
        // unreadable.
        f.replaceWithText("<Preset/>");
    }

    plugin.loadPreset("Broken", false);
    plugin.loadPreset("Cracked", false);
    EXPECT_FALSE(userFile.exists());
    EXPECT_TRUE(machineFile.existsAsFile());
}

TEST_F(PresetTest, SteppingSkipsNamesWithoutFilesAndWraps)
{
    for (const auto* name : { "Alpha", "Gamma" })
        plugin.addPreset(writePreset(userPluginFolder(), "User", name));
    // "Beta" is added and then loses its file, which leaves a name in the list that cannot be
    // loaded. The list is in alphabetical order although "Beta" came last.
    plugin.addPreset(writePreset(userPluginFolder(), "User", "Beta"));
    userPluginFolder().getChildFile("User/Beta.fx").deleteFile();
    ASSERT_EQ(plugin.getPresetsList(), juce::StringArray({ "Alpha", "Beta", "Gamma" }));

    // Not in the list: next loads the first with a file, previous the last.
    plugin.nextPreset();
    EXPECT_EQ(plugin.getCurrentPresetName(), "Alpha");
    // From "Alpha" the next name is "Beta", which has no file, so the step goes on to "Gamma". The
    // step after that wraps to "Alpha", and one back wraps to "Gamma" again.
    plugin.nextPreset();
    EXPECT_EQ(plugin.getCurrentPresetName(), "Gamma");
    plugin.nextPreset();
    EXPECT_EQ(plugin.getCurrentPresetName(), "Alpha");
    plugin.prevPreset();
    EXPECT_EQ(plugin.getCurrentPresetName(), "Gamma");

    // Leaves no current preset, so stepping back starts from the end of the list.
    plugin.clearMetaAndState();
    plugin.prevPreset();
    EXPECT_EQ(plugin.getCurrentPresetName(), "Gamma");
    ASSERT_TRUE(waitForStateLoad(plugin));
}

TEST_F(PresetTest, MissingPresetIsRequestedOnceThenAgain)
{
    plugin.loadPreset("Nowhere", false);
    EXPECT_EQ(requestsFor("presets/download_preset/"), 1);
    // Straight after an unsuccessful request the same name is not asked for again, and the total
    // stays at 1. That skip is used up by one call, so the third load sends a request.
    plugin.loadPreset("Nowhere", false);
    EXPECT_EQ(requestsFor("presets/download_preset/"), 1);
    plugin.loadPreset("Nowhere", false);
    EXPECT_EQ(requestsFor("presets/download_preset/"), 2);
}

TEST_F(PresetTest, NoRequestWhileADownloadIsUnfinishedAndTheArrivalLoads)
{
    auto held = LoopbackWebService::Reply::text(
        R"(<?xml version="1.0"?><Preset product_name="Test Plugin" name="Arrival" pack="Downloads" tags="new"><asset/><TestPlugin/></Preset>)");
    // Keeps the download open while the loads below are tried; releaseHeld then lets it finish
    // without the full wait.
    held.holdMs = 2000;
    service.setReply("presets/download_preset/", held);
    plugin.loadPreset("Arrival", false);
    ASSERT_TRUE(pumpMessagesUntil([this] { return service.count("presets/download_preset/") == 1; }));
    EXPECT_TRUE(plugin.getWebClient().isDownloading({}));

    // While "Arrival" is still on its way this load must not queue a request of its own.
    plugin.loadPreset("Other", false);
    pump(20);
    EXPECT_EQ(plugin.getWebClient().getNumQueuedRequests(), 0);

    // Makes "Arrival" the last requested preset again; after the load of "Other" the arriving file
    // would not be the one wanted. It sends no second request, as the count of 1 at the end shows.
    plugin.loadPreset("Arrival", false);
    service.releaseHeld();
    ASSERT_TRUE(pumpMessagesUntil([this] { return plugin.getCurrentPresetName() == "Arrival"; }));

    // The file took its pack's folder and was loaded, since it was the last requested preset.
    EXPECT_TRUE(userPluginFolder().getChildFile("Downloads/Arrival.fx").existsAsFile());
    EXPECT_EQ(plugin.getCurrentMetadata()["tags"].toString(), "new");
    EXPECT_EQ(service.count("presets/download_preset/"), 1);
    ASSERT_TRUE(waitForStateLoad(plugin));
}

TEST_F(PresetTest, DownloadedPackNameNeverLeavesThePresetsFolder)
{
    service.setReply(
        "presets/download_preset/",
        LoopbackWebService::Reply::text(
            R"(<?xml version="1.0"?><Preset product_name="Test Plugin" name="Escape" pack="../../x"><asset/></Preset>)"));
    plugin.downloadPreset("Escape");
    ASSERT_EQ(requestsFor("presets/download_preset/"), 1);

    // Part files included: every download writes one first.
    const auto presetFiles = [this] {
        juce::Array<juce::File> found;
        // Searches the whole temporary root and not just the presets folder, so a file written in
        // the wrong place is found too.
        for (const auto& entry : juce::RangedDirectoryIterator(folders.getRoot(), true, "*.fx;*.tmp"))
            found.add(entry.getFile());
        return found;
    };
    auto found = presetFiles();
    // Exactly one file: the preset was kept in spite of its pack name, and no part file is left
    // over.
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].isAChildOf(userPluginFolder()));

    // Names in the request itself stay single components too.
    plugin.getWebClient().downloadPreset("../../evil", "../..", "..");
    ASSERT_EQ(requestsFor("presets/download_preset/"), 2);
    found = presetFiles();
    // The first download is still there, so the total is two. The place is checked against the
    // presets folder this time, a wider limit than the plug-in's folder above.
    EXPECT_EQ(found.size(), 2);
    for (const auto& file : found)
        EXPECT_TRUE(file.isAChildOf(presetDir())) << file.getFullPathName();
}

TEST_F(PresetTest, RemovingAPresetDeletesItsUserFileOnly)
{
    const auto user = writePreset(userPluginFolder(), "User", "Gone");
    const auto machine = writePreset(machinePluginFolder(), "Core", "Gone");
    // The newest copy wins a lookup and the machine-wide one was written second, so the user's
    // file gets a fresh time.
    user.setLastModificationTime(juce::Time::getCurrentTime());
    plugin.addPreset(user);
    ASSERT_TRUE(plugin.getPresetsList().contains("Gone"));

    plugin.removePreset("Gone");
    EXPECT_FALSE(user.exists());
    EXPECT_TRUE(machine.existsAsFile());
    // The name leaves the list even though a machine-wide file still carries it.
    EXPECT_FALSE(plugin.getPresetsList().contains("Gone"));
    EXPECT_FALSE(plugin.getPresetsTree().getChildWithProperty("name", "Gone").isValid());
}

TEST_F(PresetTest, AddingAFileFromThePluginFolderMovesItIntoItsPack)
{
    // An empty pack puts the file directly into the plug-in's folder, while the extra attribute
    // names "Drums" as the pack it belongs to.
    const auto loose = writePreset(userPluginFolder(), "", "Loose", { { "pack", "Drums" } });
    ASSERT_EQ(loose.getParentDirectory(), userPluginFolder());
    plugin.addPreset(loose);
    EXPECT_FALSE(loose.exists());
    EXPECT_TRUE(userPluginFolder().getChildFile("Drums/Loose.fx").existsAsFile());

    const auto notXml = userPluginFolder().getChildFile("User/Junk.fx");
    // A file that cannot be parsed has no pack to go to, and adding it deletes it.
    notXml.replaceWithText("not xml");
    plugin.addPreset(notXml);
    EXPECT_FALSE(notXml.exists());
}

TEST_F(PresetTest, FavouritesAndTheirSlots)
{
    plugin.setFavorite(3, "Keys");
    EXPECT_EQ(plugin.getFavorite(3), "Keys");
    // Slots 10 and -1 read as an empty name and do not fail.
    EXPECT_EQ(plugin.getFavorite(10), "");
    EXPECT_EQ(plugin.getFavorite(-1), "");
    nameCurrentPreset("Lead");
    // Stores the name held by the current metadata; no preset file is needed for that.
    plugin.setCurrentAsFavorite(0);
    EXPECT_EQ(plugin.getFavorite(0), "Lead");
}

TEST_F(PresetTest, RefreshingFallsBackToTheMachineWideCopyThenToTheService)
{
    const auto user = writePreset(userPluginFolder(), "User", "Twice", { { "tags", "user" } });
    writePreset(machinePluginFolder(), "Core", "Twice", { { "tags", "machine" } });
    // Set five seconds ahead so that the user's copy is the newest although the machine-wide one
    // was written after it.
    user.setLastModificationTime(juce::Time::getCurrentTime() + juce::RelativeTime::seconds(5));
    plugin.loadPreset("Twice", false);
    ASSERT_TRUE(waitForStateLoad(plugin));
    EXPECT_EQ(plugin.getCurrentMetadata()["tags"].toString(), "user");

    // Refreshing deletes the user's copy and loads what is left. The machine-wide file serves
    // here, so no request is sent.
    plugin.refreshPreset();
    ASSERT_TRUE(waitForStateLoad(plugin));
    EXPECT_FALSE(user.exists());
    EXPECT_EQ(plugin.getCurrentMetadata()["tags"].toString(), "machine");
    EXPECT_EQ(requestsFor("presets/download_preset/"), 0);

    writePreset(userPluginFolder(), "User", "Only");
    plugin.loadPreset("Only", false);
    ASSERT_TRUE(waitForStateLoad(plugin));
    // "Only" has no machine-wide copy, so once the user's file is given up the service is the one
    // source left.
    plugin.refreshPreset();
    EXPECT_EQ(requestsFor("presets/download_preset/"), 1);
}

TEST_F(PresetTest, FirstPreparationLoadsTheDefaultPresetUnlessOneWasAsked)
{
    writePreset(userPluginFolder(), "User", "Default", { { "tags", "default" } });
    writePreset(userPluginFolder(), "User", "Chosen", { { "tags", "chosen" } });

    // The default is asked for on the message thread, once the settings are in.
    plugin.prepareToPlay(44100.0, 512);
    const auto loaded = [](InternalPlugin& p, const char* tags) {
        // Waits for both conditions: loading has ended and the tags show which preset it ended
        // with.
        return pumpMessagesUntil([&] { return ! p.isLoading() && p.getCurrentMetadata()["tags"].toString() == tags; },
                                 30000);
    };
    EXPECT_TRUE(loaded(plugin, "default"));

    // A new object is needed because only an object's first preparation asks for the default. Here
    // a preset is chosen before that happens.
    TestPlugin other;
    other.loadPreset("Chosen", false);
    other.prepareToPlay(44100.0, 512);
    EXPECT_TRUE(loaded(other, "chosen"));
    // Whatever the first preparation posted has run by now, and left the chosen preset.
    auto drained = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([drained] { drained->store(true); });
    ASSERT_TRUE(pumpMessagesUntil([&] { return drained->load(); }, 30000));
    // A default posted by mistake would have started loading by now, so its end is awaited before
    // the tags are read once more.
    ASSERT_TRUE(waitForStateLoad(other));
    EXPECT_EQ(other.getCurrentMetadata()["tags"].toString(), "chosen");
}

TEST_F(PresetTest, FirstPreparationKeepsAStateTheHostRestoredThoughItNamesNoPreset)
{
    writePreset(userPluginFolder(), "User", "Default", { { "tags", "default" } });

    // A session saved from an object that never had a preset: the host restores it, then prepares. The
    // restored values are the user's, and the default sound must not be loaded over them once they are in.
    juce::MemoryBlock chunk;
    {
        // The inner scope ends this object before the next one is built, so only chunk carries the
        // value over. Both are made with the same argument, which gives them matching parameters.
        TestPlugin saved(3);
        saved.getMidiParam(0)->setValueNotifyingHost(0.7f);
        saved.getStateInformation(chunk);
    }
    TestPlugin restored(3);
    restored.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
    // The restored state has to be in before the preparation, the order in which this case arises.
    ASSERT_TRUE(waitForStateLoad(restored, 30000));
    restored.prepareToPlay(44100.0, 512);

    auto drained = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([drained] { drained->store(true); });
    ASSERT_TRUE(pumpMessagesUntil([&] { return drained->load(); }, 30000));
    ASSERT_TRUE(waitForStateLoad(restored, 30000));
    // The tags show that the default was not loaded, and the parameter that the restored 0.7 was
    // not overwritten.
    EXPECT_NE(restored.getCurrentMetadata()["tags"].toString(), "default");
    EXPECT_FLOAT_EQ(restored.getMidiParam(0)->getValue(), 0.7f);
}
