// A plug-in object sees what the library fetched for it: a downloaded preset pack, an installed archive.
#include "framework/plugin/TestPlugin.h"
#include "framework/shared/MySharedData.h"
#include "online/LibraryManager.h"
#include "online/PackDownloader.h"

#include "framework/util/JsonToJuceReader.h"
#include "support/CapturedMessageWindows.h"
#include "support/LoopbackWebService.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

// Follows both ways a preset can reach a plug-in. A pack's details are merged and its presets
// fetched one by one, then a zip archive is downloaded and unpacked; each time the plug-in itself
// is asked what it now sees.
TEST(PackDownloadEndToEnd, APackFromTheServiceAndAnInstalledArchiveBecomeThePlugInsPresets)
{
    TemporaryMakerFolders folders;
    LoopbackWebService service;
    CapturedMessageWindows messages;
    TestPlugin plugin;
    auto* library = plugin.getSharedData().getLibrary();
    ASSERT_NE(library, nullptr);
    // Merging waits for the reader, so the pack is added to the loaded trees.
    ASSERT_TRUE(pumpMessagesUntil([&] { return library->loaded.load(); }));
    const auto name = plugin.getName();

    juce::ValueTree details("response");
    JsonToJuceReader reader;
    reader.ReadJsonSynchronous(R"({"id":21,"name":"Stand In","plugin":")" + name + R"(","presets":["One","Two"]})",
                               details);
    // Gives the library the pack's id and its preset names, which the download by id 21 then works
    // from.
    library->updatePackMeta(name, details);
    // The pack id has to match the one asked for, as a preset placed in another pack is skipped.
    // Requests without a reply of their own, such as the preset files, get the plain text.
    service.setReply("presets/get_preset/",
                     LoopbackWebService::Reply::json(R"({"preset":{"pack_id":21,"pack":"Stand In"}})"));
    service.setDefaultReply(LoopbackWebService::Reply::text("preset"));

    library->downloadPack(name, 21);
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! library->getPackDownloader().isThreadRunning(); }, 20000));
    EXPECT_EQ(plugin.getPresetsInPack("Stand In"), (juce::StringArray { "One", "Two" }));

    juce::ZipFile::Builder builder;
    const juce::String text { "archived" };
    // The builder takes ownership of the stream, and true makes the stream copy the text. The
    // entry's path names the plug-in, the pack and the preset, which is how the file finds its
    // pack.
    builder.addEntry(new juce::MemoryInputStream(text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 9,
                     "Presets/" + name + "/Archive Pack/Kept.fx", juce::Time::getCurrentTime());
    juce::MemoryOutputStream archive;
    ASSERT_TRUE(builder.writeToStream(archive, nullptr));
    service.setReply("files/Archive.zip", LoopbackWebService::Reply::bytes(archive.getMemoryBlock()));

    library->downloadFile(service.endpoint("files/Archive.zip"));
    // The message marks the end of the installation, so the plug-in is asked only after it has
    // appeared.
    ASSERT_TRUE(pumpMessagesUntil([&] { return messages.getMessages().contains("New Presets Installed"); }, 10000));
    EXPECT_TRUE(plugin.getPresetPacks().contains("Archive Pack"));
    EXPECT_EQ(plugin.getPresetsInPack("Archive Pack"), juce::StringArray { "Kept" });
    library->api.shutDown();
}
