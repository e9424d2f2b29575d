#include "framework/state/PresetTestFixture.h"

#include "framework/util/ServiceAddress.h"
#include "support/CapturedMessageWindows.h"

namespace
{
// The props are applied last, so a pair named "name" or "product_name" would replace the value set
// above it.
juce::ValueTree presetTree(const juce::String& name,
                           std::initializer_list<std::pair<const char*, juce::var>> props = {})
{
    juce::ValueTree t("Preset");
    t.setProperty("name", name, nullptr);
    t.setProperty("product_name", "Test Plugin", nullptr);
    for (const auto& [k, v] : props)
        t.setProperty(k, v, nullptr);
    return t;
}
} // namespace

TEST_F(PresetTest, MergeNeverClearsOwnedAndLocalTreesNeverOverwriteAnId)
{
    // A ValueTree is a handle to shared data, so entry shows later merges without being fetched
    // again. This also means the merge has to change the library's entry in place: a swapped node
    // would leave entry stale.
    auto entry = plugin.getMetaForPreset("Bass");
    plugin.updateLibraryMeta(presetTree("Bass", { { "id", 7 }, { "owned", true }, { "tags", "a" } }), true);
    EXPECT_EQ(static_cast<int>(entry["id"]), 7);
    EXPECT_TRUE(static_cast<bool>(entry["owned"]));

    // Same id, so this merges: tags goes from "a" to "b", but owned false does not undo an earlier
    // true. state and group are dropped on the way in.
    plugin.updateLibraryMeta(
        presetTree("Bass", { { "id", 7 }, { "owned", false }, { "tags", "b" }, { "state", "00" }, { "group", "g" } }),
        true);
    EXPECT_TRUE(static_cast<bool>(entry["owned"]));
    EXPECT_EQ(entry["tags"].toString(), "b");
    EXPECT_FALSE(entry.hasProperty("state"));
    EXPECT_FALSE(entry.hasProperty("group"));

    // A local tree without an id merges without touching the id.
    plugin.updateLibraryMeta(presetTree("Bass", { { "comments", "local" } }), false);
    EXPECT_EQ(static_cast<int>(entry["id"]), 7);
    EXPECT_EQ(entry["comments"].toString(), "local");

    // The service's tree with another id replaces the entry.
    plugin.updateLibraryMeta(presetTree("Bass", { { "id", 9 } }), true);
    EXPECT_EQ(static_cast<int>(entry["id"]), 9);
    // The tree with id 9 carries no comments, so their absence shows that the old entry's values
    // were cleared rather than merged.
    EXPECT_FALSE(entry.hasProperty("comments"));
}

TEST_F(PresetTest, MergeIgnoresOtherProductsAndServerTreesWithoutId)
{
    auto entry = plugin.getMetaForPreset("Lead");
    auto other = presetTree("Lead", { { "id", 3 }, { "tags", "x" } });
    other.setProperty("product_name", "Other Plugin", nullptr);
    // Three trees that must leave the entry untouched: one for another product, one from the
    // service without an id, and a local one that brings a download link.
    plugin.updateLibraryMeta(other, true);
    plugin.updateLibraryMeta(presetTree("Lead", { { "tags", "y" } }), true);
    plugin.updateLibraryMeta(presetTree("Lead", { { "download_link", "https://x/preset.fx" } }), false);
    EXPECT_FALSE(entry.hasProperty("id"));
    EXPECT_FALSE(entry.hasProperty("tags"));
    EXPECT_FALSE(entry.hasProperty("download_link"));
}

TEST_F(PresetTest, AssetAddressMapsTheOldMediaFolder)
{
    auto asset = plugin.getAssetMetaData();
    // With only a preview link set, the address falls back to it, and folder 9 is left as it is.
    asset.setProperty("preview_link", "https://media.example.com/API/Media/9/p.mp3", nullptr);
    EXPECT_EQ(plugin.getAssetURL().toString(false), "https://media.example.com/API/Media/9/p.mp3");
    // Once both links exist the download link wins. Its folder 5462 is rewritten to 1, and the
    // file name stays the same.
    asset.setProperty("download_link", "https://media.example.com/API/Media/5462/clip_a.wav", nullptr);
    EXPECT_EQ(plugin.getAssetURL().toString(false), "https://media.example.com/API/Media/1/clip_a.wav");
    EXPECT_TRUE(plugin.getAssetFile().isAChildOf(downloadDirectory()));
}

TEST_F(PresetTest, ClipAnswerBecomesTheAssetAndItsFileIsFetched)
{
    plugin.getCurrentMetadata().setProperty("asset_id", 12, nullptr);
    service.setReply("clip/get_audio_info/",
                     LoopbackWebService::Reply::json(R"({"id":12, "owned":false, "download_link":")"
                                                     + service.getBaseAddress() + R"(API/Media/5462/a.wav"})"));
    // The answer's link names folder 5462 but the file is served under folder 1, so the fetch
    // succeeds only if the address was mapped first.
    service.setReply("API/Media/1/a.wav", LoopbackWebService::Reply::text("RIFF", 200, "audio/wav"));
    plugin.refreshAssetMeta(true);
    pump(20);
    const auto asset = plugin.getAssetMetaData();
    EXPECT_EQ(static_cast<int>(asset["id"]), 12);
    EXPECT_EQ(plugin.getAssetId(), 12);
    // The file arrives later than the metadata, so its existence is waited for, not checked once.
    EXPECT_TRUE(pumpMessagesUntil([this] { return plugin.getAssetFile().existsAsFile(); }));
    EXPECT_EQ(plugin.getAssetFile().loadFileAsString(), "RIFF");
}

TEST_F(PresetTest, FailedAnswersAreNeverSuccess)
{
    const auto& windows = messageWindows;
    auto entry = plugin.getMetaForPreset("Saved");
    // The refused answer still carries a complete preset, so code that merged it before looking at
    // error_message would put id 5 into entry.
    service.setReply(
        "presets/upload_preset/",
        LoopbackWebService::Reply::json(
            R"({"error_message":"denied", "preset":{"id":5, "name":"Saved", "product_name":"Test Plugin"}})"));
    plugin.getWebClient().uploadPreset(plugin.getCurrentMetadata(), {}, true);
    service.setReply(
        "presets/get_preset/",
        LoopbackWebService::Reply::json(
            R"({"error_message":"nope", "preset":{"id":6, "name":"Saved", "product_name":"Test Plugin"}})"));
    plugin.getWebClient().getPreset(6, true);
    service.setReply("presets/purchase/", LoopbackWebService::Reply::json(R"({"error_message":"no funds"})"));
    // The purchase reports its failure through the return value; the upload and the fetch are
    // judged by their effects after the pump.
    EXPECT_FALSE(plugin.getWebClient().purchase_preset(6));
    pump(20);

    EXPECT_FALSE(entry.hasProperty("id"));
    EXPECT_FALSE(windows.getMessages().contains("Preset Saved"));
    EXPECT_EQ(plugin.getWebClient().getNumResponses(), 0);

    // The same answer without the error is taken.
    service.setReply(
        "presets/upload_preset/",
        LoopbackWebService::Reply::json(R"({"preset":{"id":5, "name":"Saved", "product_name":"Test Plugin"}})"));
    plugin.getWebClient().uploadPreset(plugin.getCurrentMetadata(), {}, true);
    pump(20);
    EXPECT_EQ(static_cast<int>(entry["id"]), 5);
    EXPECT_TRUE(windows.getMessages().contains("Preset Saved"));
}

TEST_F(PresetTest, PackAnswersFillThePacksTree)
{
    service.setReply("presets/get_pack/",
                     LoopbackWebService::Reply::json(R"({"name":"Acid", "id":3, "presets":["A","B"]})"));
    plugin.getWebClient().makeAPICall(service.endpoint("presets/get_pack/"), true);
    pump(20);
    const auto record = plugin.getPackTree().getChildWithName("Acid");
    ASSERT_TRUE(record.isValid());
    EXPECT_EQ(static_cast<int>(record["id"]), 3);
    // A JSON array becomes a child node whose properties are named by index, so "B", the second
    // element, is found under "1".
    EXPECT_EQ(record.getChildWithName("presets")["1"].toString(), "B");
}
