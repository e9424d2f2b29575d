#include "WebClientFixture.h"

#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"
#include "online/FileDownloadTask.h"

using Reply = LoopbackWebService::Reply;

namespace
{
juce::MemoryBlock bytesOf(const juce::String& text)
{
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// A body sent a few bytes at a time, fast enough for the client's minimum speed (100 bytes/s).
Reply trickled(const juce::String& text, int bytes = 64, int intervalMs = 100)
{
    auto reply = Reply::bytes(bytesOf(text));
    reply.trickleBytes = bytes;
    reply.trickleIntervalMs = intervalMs;
    return reply;
}

juce::File partOf(const juce::File& file) { return juce::File(file.getFullPathName() + ".tmp"); }

bool announcesAFile(const API_Adaptor& client)
{
    for (const auto& answer : client.getResponses())
        if (answer.url.toString(false).startsWith("file"))
            return true;
    return false;
}

juce::Array<juce::File> filesBelow(const juce::File& root)
{
    juce::Array<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator(root, true, "*", juce::File::findFiles))
        found.add(entry.getFile());
    return found;
}
} // namespace

using WebClientDownloads = WebClientTest;

TEST_F(WebClientDownloads, AnExistingPresetIsFetchedIntoItsTmpFileThenReplaced)
{
    const auto url =
        endpoint("presets/download_preset/").withParameter("preset_name", "Name").withParameter("product_name", "Prod");
    const auto preset = presetDir().getChildFile("Prod/Name.fx");
    ASSERT_EQ(getLocalFileForDownload(url), preset);
    preset.getParentDirectory().createDirectory();
    preset.replaceWithText("old");
    service.setReply("presets/download_preset/", trickled(juce::String::repeatedString("n", 400), 100, 100));

    client->download(url);
    ASSERT_TRUE(pumpMessagesUntil([&preset] { return partOf(preset).existsAsFile(); }));
    EXPECT_EQ(preset.loadFileAsString(), "old");
    EXPECT_TRUE(client->isDownloading(preset));
    EXPECT_TRUE(client->isDownloading({}));

    ASSERT_TRUE(settle());
    EXPECT_EQ(preset.loadFileAsString(), juce::String::repeatedString("n", 400));
    EXPECT_FALSE(partOf(preset).exists());
    EXPECT_FALSE(client->isDownloading(preset));
    EXPECT_FALSE(client->isDownloading({}));

    const auto answer = client->getResponses().getLast();
    EXPECT_EQ(answer.url.toString(false), juce::URL(preset).toString(false));
    EXPECT_TRUE(answer.url.toString(false).startsWith("file://"));
    EXPECT_EQ(answer.text, preset.getFullPathName());
    EXPECT_EQ(service.getRequests()[0].fieldNames(), juce::StringArray({ "preset_name", "product_name" }));
}

TEST_F(WebClientDownloads, AnImageNameWithUnderscoresLandsWithSpacesAndIsThenFoundLocally)
{
    // The maker's service for this test; the fixture's service is another origin from now on.
    LoopbackWebService maker;
    const auto url = maker.endpoint("API/Media/a_b.png");
    maker.setReply("API/Media/a_b.png", Reply::bytes(bytesOf("png"), "image/png"));
    EXPECT_FALSE(client->check_image_downloaded(url));

    client->getImage(url);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(mediaDirectory().getChildFile("a b.png").existsAsFile());
    EXPECT_FALSE(mediaDirectory().getChildFile("a_b.png").exists());
    EXPECT_TRUE(client->check_image_downloaded(url));

    client->getImage(url); // found locally: nothing is fetched again
    ASSERT_TRUE(settle());
    EXPECT_EQ(maker.getNumRequests(), 1);

    // Only web addresses of the maker's service and download hosts are looked up.
    EXPECT_FALSE(client->check_image_downloaded(juce::URL("API/Media/a b.png")));
    EXPECT_FALSE(client->check_image_downloaded(endpoint("API/Media/a_b.png")));
}

TEST_F(WebClientDownloads, InterruptedDownloadsLeaveNoFileAnnounceNothingAndMayBeRetried)
{
    auto cut = Reply::bytes(bytesOf(juce::String::repeatedString("c", 1000)));
    cut.cutAfter = 100;
    auto stall = trickled(juce::String::repeatedString("s", 1000), 100, 10000);
    auto hugeDeclared = Reply::bytes(bytesOf("tiny"));
    hugeDeclared.declaredLength = juce::int64(2) << 30;
    const std::vector<std::pair<const char*, Reply>> cases {
        { "d/missing.bin", Reply::json("{}", 404) },
        { "d/broken.png", Reply::text("<html/>", 500, "text/html") },
        { "d/cut.wav", cut },
        { "d/stall.fx", stall },
        { "d/cancelled.zip", trickled(juce::String::repeatedString("z", 5000)) },
        { "d/huge.bin", hugeDeclared },
    };
    for (const auto& [path, reply] : cases)
    {
        service.setReply(path, reply);
        client->download(endpoint(path));
    }
    const auto cancelled = getLocalFileForDownload(endpoint("d/cancelled.zip"));
    ASSERT_TRUE(
        pumpMessagesUntil([&] { return service.count("d/cancelled.zip") == 1 && client->isDownloading(cancelled); }));
    client->cancelDownload(cancelled);
    ASSERT_TRUE(settle());

    for (const auto& [path, reply] : cases)
    {
        SCOPED_TRACE(path);
        const auto file = getLocalFileForDownload(endpoint(path));
        EXPECT_FALSE(file.exists());
        EXPECT_FALSE(partOf(file).exists());
    }
    EXPECT_FALSE(announcesAFile(*client));

    // The same addresses, answered well now, arrive.
    for (const auto& [path, reply] : cases)
    {
        service.setReply(path, Reply::bytes(bytesOf(path)));
        client->download(endpoint(path));
    }
    ASSERT_TRUE(settle());
    for (const auto& [path, reply] : cases)
        EXPECT_EQ(getLocalFileForDownload(endpoint(path)).loadFileAsString(), path);
}

TEST_F(WebClientDownloads, TwoClientsAskingForOneFileAtOnceWriteItOnce)
{
    service.setReply("API/Media/shared.wav", trickled(juce::String::repeatedString("w", 1000), 200, 100));
    API_Adaptor other;
    const auto url = endpoint("API/Media/shared.wav");
    client->download(url);
    ASSERT_TRUE(pumpMessagesUntil([this] { return service.count("API/Media/shared.wav") == 1; }));
    other.download(url); // its part file is being written: it does not start
    ASSERT_TRUE(settle());
    EXPECT_TRUE(pumpMessagesUntil([&other] { return ! other.isThreadRunning() && ! other.isDownloading({}); }));

    EXPECT_EQ(service.count("API/Media/shared.wav"), 1);
    EXPECT_EQ(mediaDirectory().getChildFile("shared.wav").loadFileAsString(), juce::String::repeatedString("w", 1000));
    EXPECT_FALSE(announcesAFile(other));
}

class WebClientDownloadSlots : public WebClientTest
{
protected:
    WebClientDownloadSlots()
        : WebClientTest(LoopbackWebService::Options::withConnections(API_Adaptor::maxDownloads + 8))
    {}
};

TEST_F(WebClientDownloadSlots, AThirtyThirdConcurrentDownloadIsNotStarted)
{
    // Trickled long enough to outlast the test; the client's destruction cancels them.
    const auto endless = trickled(juce::String::repeatedString("t", 1 << 20));
    juce::Array<juce::File> targets;
    for (int i = 0; i <= API_Adaptor::maxDownloads; ++i)
    {
        const auto path = "slots/" + juce::String(i) + ".bin";
        service.setReply(path, endless);
        targets.add(getLocalFileForDownload(endpoint(path)));
        targets.getLast().getParentDirectory().createDirectory();
        client->startDownload(endpoint(path), targets.getLast());
    }

    const auto last = targets.getLast();
    EXPECT_FALSE(client->isDownloading(last));
    EXPECT_TRUE(client->isDownloading(targets[API_Adaptor::maxDownloads - 1]));
    ASSERT_TRUE(pumpMessagesUntil([this] { return service.getNumRequests() == API_Adaptor::maxDownloads; }));
    EXPECT_EQ(service.getPeakConcurrency(), API_Adaptor::maxDownloads);
    EXPECT_EQ(service.count("slots/" + juce::String(API_Adaptor::maxDownloads) + ".bin"), 0);
    EXPECT_FALSE(last.exists());
    EXPECT_FALSE(partOf(last).exists());
}

TEST_F(WebClientDownloads, ProgressIsFullForAnUnknownLengthAndZeroOnceFinishedOverAStalePartFile)
{
    // Longer than one read of the task (32 KiB), so that progress is reported before the end.
    auto unknown = trickled(juce::String::repeatedString("u", 100000), 8192, 50);
    unknown.statesLength = false;
    service.setReply("API/Media/unknown.bin", unknown);
    // A part file that an interrupted run left behind is written over, not appended to.
    mediaDirectory().createDirectory();
    mediaDirectory().getChildFile("unknown.bin.tmp").replaceWithText(juce::String::repeatedString("stale", 50000));

    client->download(endpoint("API/Media/unknown.bin"));
    ASSERT_TRUE(pumpMessagesUntil([this] { return client->downloadProgress.load() == 100; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(client->downloadProgress.load(), 0);
    EXPECT_EQ(mediaDirectory().getChildFile("unknown.bin").loadFileAsString(),
              juce::String::repeatedString("u", 100000));
}

TEST_F(WebClientDownloads, HostilePathsWriteNothingOutsideDownloadsAndPresets)
{
    service.setDefaultReply(Reply::bytes(bytesOf("x")));
    for (const auto* path :
         { "API/../../../escape1.bin", "API/%2e%2e/%2e%2e/%2e%2e/escape2.bin", "API/%252e%252e/%252e%252e/escape3.bin",
           "presets/download_preset/?product_name=..%2f..&preset_name=..%2f..%2fescape4" })
        client->download(juce::URL(service.getBaseAddress() + path));
    // Targets named outright are held to the same folders.
    client->addDownload(endpoint("API/a.bin"), appDir().getChildFile("Settings/user"));
    client->addDownload(endpoint("API/a.bin"), downloadDirectory().getFullPathName() + "/../escape5.bin");
    ASSERT_TRUE(settle());
    EXPECT_EQ(service.getNumRequests(), 4);

    for (const auto& file : filesBelow(folders.getRoot()))
        EXPECT_TRUE(file.isAChildOf(downloadDirectory()) || file.isAChildOf(presetDir())) << file.getFullPathName();
    EXPECT_EQ(service.count("API/a.bin"), 0);
}

TEST_F(WebClientDownloads, LinksToAnotherPlaceOrOverPlainHttpAreRefusedAndLoggedWithoutTheirQuery)
{
    struct CapturedLog : juce::Logger
    {
        CapturedLog() { juce::Logger::setCurrentLogger(this); }
        ~CapturedLog() override { juce::Logger::setCurrentLogger(nullptr); }
        void logMessage(const juce::String& message) override
        {
            const juce::ScopedLock sl(lock);
            lines.add(message);
        }
        juce::String text()
        {
            const juce::ScopedLock sl(lock);
            return lines.joinIntoString("\n");
        }
        juce::CriticalSection lock;
        juce::StringArray lines;
    } log;

    // Another server on this machine, reachable but not the service, and addresses elsewhere.
    LoopbackWebService elsewhere(LoopbackWebService::Options::leavingTheServiceAddress());
    elsewhere.setDefaultReply(Reply::bytes(bytesOf("x")));
    const juce::String refused[] = {
        elsewhere.getBaseAddress() + "d/other-origin.bin?token=query-secret",
        "http://example.invalid/d/plain-http.png?sig=query-secret",
        "https://elsewhere.invalid/d/other-host.wav?key=query-secret",
        "https://user:query-secret@example.invalid/d/user-info.fx",
    };
    for (const auto& address : refused)
        client->download(juce::URL(address));
    client->getImage(juce::URL(refused[1]));
    ASSERT_TRUE(settle());

    EXPECT_EQ(elsewhere.getNumRequests(), 0);
    EXPECT_EQ(filesBelow(folders.getRoot()).size(), 0);
    EXPECT_FALSE(announcesAFile(*client));
    const auto logged = log.text();
    for (const auto* path : { "/d/other-origin.bin", "/d/plain-http.png", "/d/other-host.wav", "/d/user-info.fx" })
        EXPECT_TRUE(logged.contains(path)) << path << "\n" << logged;
    EXPECT_FALSE(logged.contains("query-secret")) << logged;

    // A download task refuses such an address by itself as well.
    EXPECT_TRUE(FileDownloadTask::start(juce::URL(refused[0]), downloadDirectory().getChildFile("x.tmp"), nullptr)
                == nullptr);
}
