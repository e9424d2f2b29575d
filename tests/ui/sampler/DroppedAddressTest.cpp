/*
 * Checks how a web address dropped on the waveform becomes a local file, first as a plain mapping
 * and then through the view. The mapping tests compare paths under the temporary download and
 * preset folders and create files only where the answer depends on what exists. The view test
 * serves the address from a loopback service and tells the two outcomes apart by the service's
 * request count and the player's recorded loads.
 */
#include "ui/sampler/DroppedAddress.h"

#include "framework/util/Folders.h"
#include "framework/util/ServiceAddress.h"
#include "support/LoopbackWebService.h"
#include "ui/sampler/WaveformTestKit.h"

namespace
{
// Creates missing parent folders first, since the file could not be written without them. The
// content is arbitrary: the mapping is tested on existence alone.
void touch(const juce::File& f)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithText("x");
}
} // namespace

TEST(DroppedAddress, MapsAnAddressToItsFileInsideDownloadsOrPresets)
{
    TemporaryMakerFolders folders;
    const auto downloads = downloadDirectory(), presets = presetDir();
    struct Case
    {
        juce::String address;
        juce::File file;
    };
    // Underscores and plus signs turn into spaces, and folders in the path are kept below the
    // downloads folder. A preset address is built from its query instead: product P and preset Q
    // give P/Q.fx in the presets folder.
    const Case cases[] = {
        { "https://h/x/My_Song+1.wav", downloads.getChildFile("x/My Song 1.wav") },
        { ServiceAddress::endpoint("presets/download_preset/") + "?product_name=P&preset_name=Q",
          presets.getChildFile("P/Q.fx") },
        { "https://h/a/Beat_p.mp3", downloads.getChildFile("a/Beat p.mp3") }, // no full version beside it
        { "https://h/packs/5462/x.wav", downloads.getChildFile("packs/1/x.wav") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DroppedAddress::toLocalFile(juce::URL(c.address)), c.file) << c.address;

    // Parent steps and drive letters, plain or percent-encoded, must still end up below the
    // downloads folder. Only the containment is checked, not the exact name.
    for (const juce::String address : { "https://h/%2e%2e/%2e%2e/x.wav", "https://h/..\\..\\x.wav",
                                        "https://h/C:\\x\\y.wav", "https://h/a/%2e%2e%2f%2e%2e%2fx_p.mp3" })
    {
        const auto file = DroppedAddress::toLocalFile(juce::URL(address));
        EXPECT_TRUE(file.isAChildOf(downloads)) << address << " -> " << file.getFullPathName();
    }
    const auto escaping = DroppedAddress::toLocalFile(
        juce::URL(ServiceAddress::endpoint("presets/download_preset/") + "?product_name=../x&preset_name=..%2F..%2Fy"));
    EXPECT_TRUE(escaping.isAChildOf(presets)) << escaping.getFullPathName();

    // A store preview stands for its full version beside it: the first audio extension found.
    touch(downloads.getChildFile("a/Beat.flac"));
    EXPECT_EQ(DroppedAddress::toLocalFile(juce::URL("https://h/a/Beat_p.mp3")), downloads.getChildFile("a/Beat.flac"));
    // With both files present the answer changes to the .wav, so the order of extensions decides
    // and .wav comes before .flac.
    touch(downloads.getChildFile("a/Beat.wav"));
    EXPECT_EQ(DroppedAddress::toLocalFile(juce::URL("https://h/a/Beat_p.mp3")), downloads.getChildFile("a/Beat.wav"));
}

TEST_F(WaveformTest, ADroppedAddressLoadsItsLocalCopyOrDownloadsItNeverBoth)
{
    LoopbackWebService service;
    service.setDefaultReply(LoopbackWebService::Reply::text("RIFF"));
    auto view = makeView();
    const auto address = service.getBaseAddress() + "a/Beat_p.mp3";
    const juce::DragAndDropTarget::SourceDetails drop(address, nullptr, { 5, 5 });

    view->itemDropped(drop);
    EXPECT_TRUE(player.loads.empty());
    ASSERT_TRUE(pumpMessagesUntil([&] { return service.count("a/Beat_p.mp3") >= 1; }));
    // Leaves time for a second request to arrive, so that the count of 1 below means something.
    pump(200);
    EXPECT_EQ(service.count("a/Beat_p.mp3"), 1);
    // What arrives is the player's to load: the download's own file, nothing else.
    for (const auto& f : player.loads)
        EXPECT_EQ(f, downloadDirectory().getChildFile("a/Beat p.mp3"));

    const auto full = downloadDirectory().getChildFile("a/Beat.wav");
    touch(full);
    // Both records are emptied so that the second drop is judged alone: one load of the full
    // version and no request.
    service.clearLog();
    player.forgetCalls();
    view->itemDropped(drop);
    pump(200);
    EXPECT_EQ(player.loads, std::vector<juce::File>({ full }));
    EXPECT_EQ(service.getNumRequests(), 0);
}
