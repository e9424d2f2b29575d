// The pack downloader: one preset pack's presets and clips through its own web client, its throttle, its
// stops, and the sample downloads that bring a preset along.
#include "online/LibraryManager.h"
#include "online/PackDownloader.h"

#include "framework/util/Folders.h"
#include "framework/util/JsonToJuceReader.h"
#include "support/LoopbackWebService.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Reply = LoopbackWebService::Reply;
using Request = LoopbackWebService::Request;

// The product that the helpers below use unless a test names another.
const juce::String plugin { "Vantorel" };

// Parses JSON into a tree the way a service answer arrives, so tests can merge details without a
// request.
juce::ValueTree answer(const juce::String& json)
{
    juce::ValueTree tree("response");
    JsonToJuceReader reader;
    reader.ReadJsonSynchronous(json, tree);
    return tree;
}

// The service's answer about one preset.
Reply presetAnswer(int packId, const juce::String& pack, int assetId)
{
    return Reply::json(R"({"preset":{"pack_id":)" + juce::String(packId) + R"(,"pack":")" + pack + R"(","asset_id":)"
                       + juce::String(assetId) + "}}");
}

// Counts from 1, so a responder can turn the trailing number into an asset id: "Preset 30" becomes
// asset 30, whose clip is clip30.wav.
juce::StringArray numberedNames(int n)
{
    juce::StringArray names;
    for (int i = 1; i <= n; ++i)
        names.add("Preset " + juce::String(i));
    return names;
}

// Counts delivered messages, not calls: a ChangeBroadcaster merges calls made before the next
// dispatch into one. Tests therefore have to dispatch messages before they read the count.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    std::atomic<int> count { 0 };
};
} // namespace

class PackDownloads : public ::testing::Test
{
protected:
    PackDownloads()
    {
        pumpMessagesUntil([this] { return library->loaded.load(); });
        // The reader's own announcement is out once it has let go of the lock.
        {
            const juce::ScopedLock sl(library->getLock());
        }
        // Delivers that announcement now, before the counter is attached, so that each test starts
        // from zero.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        // The library's own client stays silent, so every change message of the library is the
        // downloader's (the dispatch sends one after each answer of that client).
        library->api.shutDown();
        library->addChangeListener(&changes);

        // Each clip look-up names a file of its own; every file (presets and clips) gets a small body.
        service.setResponder("clip/get_audio_info/", [this](const Request& r) {
            // The id asked for becomes part of the file name: asset 103 leads to
            // media/clip103.wav.
            return Reply::json(R"({"download_link":")" + service.getBaseAddress() + "media/clip" + r.field("id")
                               + R"(.wav"})");
        });
        service.setDefaultReply(Reply::bytes(juce::MemoryBlock(200, true)));
    }

    // The run is cancelled first, so no download is still going when the listener is removed and
    // the members are destroyed.
    ~PackDownloads() override
    {
        library->cancelPackDownload();
        library->removeChangeListener(&changes);
    }

    // The library owns the downloader, so the reference is good only as long as the library lives.
    PackDownloader& downloader() { return library->getPackDownloader(); }

    // Makes a pack known to the library as if the service had described it; downloadPack needs
    // this to find the presets. Preset and product names are escaped for JSON, so a name with a
    // backslash arrives unchanged, while the pack's own name goes in as it is.
    void addPack(int id, const juce::String& name, const juce::StringArray& presets,
                 const juce::String& pluginName = plugin)
    {
        juce::String list;
        // The comma goes before every name but the first, and no names at all give an empty array.
        for (const auto& p : presets)
            list << (list.isEmpty() ? "" : ",") << juce::JSON::toString(p);
        library->updatePackMeta(pluginName,
                                answer("{\"id\":" + juce::String(id) + ",\"name\":\"" + name + "\",\"plugin\":"
                                       + juce::JSON::toString(pluginName) + ",\"presets\":[" + list + "]}"));
    }

    // Until the run has ended and its last change message has been delivered.
    bool waitForRun(int timeoutMs = 20000)
    {
        // False means that the time ran out with the thread still running. The dispatch afterwards
        // is needed because the last change message may still be queued when the thread ends.
        const bool ended = pumpMessagesUntil([this] { return ! downloader().isThreadRunning(); }, timeoutMs);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        return ended;
    }

    // The layout on disk is product, then pack, then the preset's name with its extension.
    juce::File presetFile(const juce::String& pack, const juce::String& name, const juce::String& product = plugin)
    {
        return presetDir().getChildFile(product).getChildFile(pack).getChildFile(name + ".fx");
    }

    // The order matters: folders and service are constructed before the library and destroyed
    // after it. The counter is destroyed before the library, which is why the destructor has to
    // unregister it.
    TemporaryMakerFolders folders;
    LoopbackWebService service;
    std::unique_ptr<LibraryManager> library = std::make_unique<LibraryManager>();
    ChangeCounter changes;
};

TEST_F(PackDownloads, EachPresetLandsInItsPackFolderWithItsClipAndProgressStepsAsEachStarts)
{
    const juce::StringArray names { "Alpha", "Beta", "Gamma", "Delta" };
    // The responder may be called on another thread than the test's, so the list is guarded.
    juce::CriticalSection progressLock;
    std::vector<float> progressAtEachPreset;
    service.setResponder("presets/get_preset/", [&](const Request& r) {
        {
            const juce::ScopedLock sl(progressLock);
            progressAtEachPreset.push_back(library->getPackDLProgress());
        }
        // Ids follow the order of the names, from 100 for Alpha to 103 for Delta, so a clip can be
        // traced back to its preset.
        return presetAnswer(7, "Pack", 100 + names.indexOf(r.field("preset_name")));
    });
    addPack(7, "Pack", names);

    library->downloadPack(plugin, 7);
    ASSERT_TRUE(waitForRun());

    // Progress is the number of presets already passed over the total, set as each one starts:
    // 0/4, 1/4, 2/4, 3/4. It therefore rests at 0.75 after the run and does not reach 1.
    EXPECT_EQ(progressAtEachPreset, (std::vector<float> { 0.0f, 0.25f, 0.5f, 0.75f }));
    EXPECT_FLOAT_EQ(library->getPackDLProgress(), 0.75f);
    for (const auto& name : names)
        EXPECT_TRUE(presetFile("Pack", name).existsAsFile()) << name;
    ASSERT_EQ(service.count("clip/get_audio_info/"), 4);
    // The fourth look-up carries Delta's id, so clips are asked for in the order of the presets.
    EXPECT_EQ(service.getRequests("clip/get_audio_info/")[3].field("id"), "103");
    EXPECT_TRUE(downloadDirectory().getChildFile("media/clip103.wav").existsAsFile());
    // Asked for each preset by the pack's product and the preset's name.
    EXPECT_EQ(service.getRequests("presets/get_preset/")[1].field("product_name"), plugin);
    EXPECT_EQ(service.getRequests("presets/get_preset/")[1].field("preset_name"), "Beta");
    // One message for the whole run, not one per preset.
    EXPECT_EQ(changes.count, 1);
}

TEST_F(PackDownloads, AgainstASlowServiceFewerThanElevenAreOutstandingWhenAPresetStartsAndThirtyFinish)
{
    // Each file takes about 1.5 s, far longer than the service's answer about a preset.
    auto slow = Reply::bytes(juce::MemoryBlock(200, true));
    // 200 bytes in pieces of 20 make ten pieces, and 150 ms for each gives the 1.5 s.
    slow.trickleBytes = 20;
    slow.trickleIntervalMs = 150;
    service.setDefaultReply(slow);

    // Two views of the same number: the first is read at the moment a preset is asked for, the
    // second every 20 ms throughout the run, so it also catches the peak after a preset has added
    // its downloads.
    std::atomic<int> mostAtAStart { 0 }, mostSampled { 0 };
    service.setResponder("presets/get_preset/", [&](const Request& r) {
        mostAtAStart = juce::jmax(mostAtAStart.load(), downloader().getNumOutstanding());
        return presetAnswer(9, "Big", r.field("preset_name").getTrailingIntValue());
    });
    addPack(9, "Big", numberedNames(30));

    std::atomic<bool> sampling { true };
    std::thread sampler([&] {
        while (sampling)
        {
            // No other thread writes this value, so reading and storing it in two steps loses
            // nothing.
            mostSampled = juce::jmax(mostSampled.load(), downloader().getNumOutstanding());
            juce::Thread::sleep(20);
        }
    });
    library->downloadPack(plugin, 9);
    // Kept in a variable and asserted only after the join: an ASSERT leaves the function at once,
    // and destroying a thread that has not been joined ends the program.
    const bool ended = waitForRun(60000);
    sampling = false;
    sampler.join();

    ASSERT_TRUE(ended);
    EXPECT_LT(mostAtAStart, PackDownloader::maxOutstanding);
    // The throttle did hold the run back; a preset adds at most its file and its clip past the limit.
    EXPECT_GE(mostSampled, PackDownloader::maxOutstanding - 1);
    // A preset may start with one fewer than the limit outstanding; its file and its clip then add
    // two, which makes one more than the limit.
    EXPECT_LE(mostSampled, PackDownloader::maxOutstanding + 1);
    EXPECT_EQ(service.count("presets/get_preset/"), 30);
    for (const auto& name : numberedNames(30))
        EXPECT_TRUE(presetFile("Big", name).existsAsFile()) << name;
    EXPECT_TRUE(downloadDirectory().getChildFile("media/clip30.wav").existsAsFile());
    EXPECT_EQ(changes.count, 1);
}

// A run with nothing to do still ends properly and announces itself once, so a listener need not
// treat an empty pack as a special case.
TEST_F(PackDownloads, APackWithoutPresetsAsksNothingAndNotifiesOnce)
{
    addPack(4, "Empty", {});
    library->downloadPack(plugin, 4);
    ASSERT_TRUE(waitForRun());

    EXPECT_EQ(service.getNumRequests(), 0);
    // With no presets there is no fraction to work out, and progress reads zero.
    EXPECT_EQ(library->getPackDLProgress(), 0.0f);
    EXPECT_EQ(changes.count, 1);
}

TEST_F(PackDownloads, PresetsTheServicePlacesElsewhereOrDoesNotKnowAreSkipped)
{
    // One usable answer among three that lead nowhere: a preset placed in another pack, an answer
    // without a preset, and a server error.
    service.setResponder("presets/get_preset/", [](const Request& r) {
        const auto name = r.field("preset_name");
        if (name == "Mine")
            return presetAnswer(5, "Five", 1);
        if (name == "Elsewhere")
            return presetAnswer(6, "Six", 2);
        if (name == "Unknown")
            return Reply::json("{}");
        return Reply::text("", 500);
    });
    addPack(5, "Five", { "Elsewhere", "Mine", "Unknown", "Failing" });

    library->downloadPack(plugin, 5);
    ASSERT_TRUE(waitForRun());

    // All four are asked for, so a skipped preset does not end the run. Only "Mine" goes on to a
    // preset download and a clip look-up.
    EXPECT_EQ(service.count("presets/get_preset/"), 4);
    ASSERT_EQ(service.count("presets/download_preset/"), 1);
    EXPECT_EQ(service.getRequests("presets/download_preset/")[0].field("preset_name"), "Mine");
    EXPECT_TRUE(presetFile("Five", "Mine").existsAsFile());
    EXPECT_EQ(service.count("clip/get_audio_info/"), 1);
    EXPECT_EQ(changes.count, 1);
}

TEST_F(PackDownloads, OnlyTheRunningPackIsReportedAndAnEmptyPlugInNameOnlyStopsIt)
{
    service.setResponder("presets/get_preset/", [](const Request& r) {
        // The held answer keeps the first run alive for up to 10 s, long enough to look at it and
        // to stop it. Pack 7 is answered at once.
        return r.field("preset_name") == "Held" ? Reply::held(10000) : presetAnswer(7, "Seven", -1);
    });
    addPack(8, "Eight", { "Held" });
    addPack(7, "Seven", { "Quick" });

    library->downloadPack(plugin, 8);
    // Waits until the request has arrived, so the run is known to be blocked on the service.
    ASSERT_TRUE(pumpMessagesUntil([this] { return service.count("presets/get_preset/") == 1; }));
    EXPECT_TRUE(library->isDownloadingPack(8));
    EXPECT_FALSE(library->isDownloadingPack(7));

    // The running pack is stopped before the call returns, and pack 7 is not started in its place:
    // the request count is still one after 200 ms of dispatching.
    library->downloadPack("", 7);
    EXPECT_FALSE(downloader().isThreadRunning());
    EXPECT_FALSE(library->isDownloadingPack(8));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(service.count("presets/get_preset/"), 1);

    // The same downloader can start a new run after it has been stopped.
    library->downloadPack(plugin, 7);
    ASSERT_TRUE(waitForRun());
    EXPECT_TRUE(presetFile("Seven", "Quick").existsAsFile());
    EXPECT_FALSE(library->isDownloadingPack(7));
    EXPECT_EQ(changes.count, 1); // the stopped run told nobody
}

// Cancelled where the run waits: on the service's answer about a preset, or in the throttle.
class PackDownloadCancel : public PackDownloads, public ::testing::WithParamInterface<bool>
{};

// The parameter picks the place of the wait: true for the throttle, false for the service's
// answer.
TEST_P(PackDownloadCancel, EndsWithinASecondAsksNothingMoreAndLeavesTheClientEmpty)
{
    const bool inThrottle = GetParam();
    if (inThrottle)
    {
        // Twenty pieces of 10 bytes at 500 ms each take 10 s per file, so downloads pile up to the
        // limit and the run stays in the throttle.
        auto slow = Reply::bytes(juce::MemoryBlock(200, true));
        slow.trickleBytes = 10;
        slow.trickleIntervalMs = 500;
        service.setDefaultReply(slow);
        service.setResponder("presets/get_preset/", [](const Request& r) {
            return presetAnswer(3, "Three", r.field("preset_name").getTrailingIntValue());
        });
    }
    else
    {
        // Held for 10 s, so an end within a second can only come from the cancel and not from the
        // answer.
        service.setReply("presets/get_preset/", Reply::held(10000));
    }
    addPack(3, "Three", numberedNames(20));

    library->downloadPack(plugin, 3);
    if (inThrottle)
        ASSERT_TRUE(pumpMessagesUntil(
            [this] { return downloader().getNumOutstanding() >= PackDownloader::maxOutstanding; }, 10000));
    else
        ASSERT_TRUE(pumpMessagesUntil([this] { return service.count("presets/get_preset/") == 1; }));
    // Taken before the cancel, to show afterwards that no further preset was asked for.
    const auto asked = service.count("presets/get_preset/");

    const auto start = juce::Time::getMillisecondCounter();
    library->cancelPackDownload();
    // Both readings are unsigned, so the difference stays right even if the millisecond counter
    // wraps in between.
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 1000u);
    EXPECT_FALSE(downloader().isThreadRunning());
    // Neither waiting requests nor unread answers may stay behind, or a later run would meet them.
    EXPECT_EQ(downloader().getClient().getNumQueuedRequests(), 0);
    EXPECT_EQ(downloader().getClient().getNumResponses(), 0);

    // Gives late messages time to arrive. A cancelled run announces nothing, unlike one that
    // reaches its end.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    EXPECT_EQ(service.count("presets/get_preset/"), asked);
    EXPECT_EQ(changes.count, 0);
}

// Names the two variants after the place of the wait, so a failure shows which one it was.
INSTANTIATE_TEST_SUITE_P(WhileWaiting, PackDownloadCancel, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "InTheThrottle" : "OnTheService"; });

TEST_F(PackDownloads, NamesFromTheServiceNeverPlaceAFileOutsideThePresetsFolder)
{
    // The id matches the pack asked for, so the presets are not skipped as belonging elsewhere and
    // the odd pack name does reach the code that builds paths.
    service.setResponder("presets/get_preset/", [](const Request&) { return presetAnswer(2, "../../Out\\side", -1); });
    const juce::StringArray names { "../Escape", "Sub/Dir", "Back\\Slash", "..", "~Home" };
    addPack(2, "Two", names, "../Evil");

    library->downloadPack("../Evil", 2);
    ASSERT_TRUE(waitForRun());

    // The names with a legal form still arrive, inside the presets folder; ".." and "~Home" are skipped.
    const auto fetched = service.count("presets/download_preset/");
    // Three of the five names are fetched: "../Escape", "Sub/Dir" and "Back\Slash".
    EXPECT_EQ(fetched, 3);
    int landed = 0;
    // Searches the whole temporary root and not just the presets folder, so a file that landed
    // beside it would be found. Equal counts also show that no preset overwrote another.
    for (const auto& file : folders.getRoot().findChildFiles(juce::File::findFiles, true, "*.fx"))
    {
        EXPECT_TRUE(file.isAChildOf(presetDir())) << file.getFullPathName();
        ++landed;
    }
    EXPECT_EQ(landed, fetched);
    // Where a leading "~" would have led.
    EXPECT_FALSE(juce::File("~").getParentDirectory().getChildFile("Home.fx").exists());
}

TEST_F(PackDownloads, AFinishedSampleDownloadQueuesItsPresetForTheSamplerProductOnce)
{
    // Starts the download on the client itself, without a pack run, so the preset request can only
    // come from the finished sample.
    auto& client = downloader().getClient();
    client.download(service.endpoint("media/Beat_sample.flac"));

    // The part of the file name before "_sample" becomes the preset's name, and the preset goes to
    // the pack "User" of the product "SFZ".
    const auto preset = presetFile("User", "Beat", "SFZ");
    ASSERT_TRUE(pumpMessagesUntil([&] { return preset.existsAsFile(); }));
    ASSERT_EQ(service.count("presets/download_preset/"), 1);
    const auto request = service.getRequests("presets/download_preset/")[0];
    EXPECT_EQ(request.field("preset_name"), "Beat");
    EXPECT_EQ(request.field("product_name"), "SFZ");

    // Later passes over the client's answers (the preset's own arrival among them) fetch nothing more.
    client.sendChangeMessage();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    EXPECT_EQ(service.count("presets/download_preset/"), 1);
}
