// Clip uploads within their size limits, and clip downloads by the link a look-up names.
#include "WebApiFixture.h"

#include "framework/util/Folders.h"

using Reply = LoopbackWebService::Reply;

namespace
{
// A file of the given size that takes no room on disk.
juce::File sparseFile(const juce::File& file, juce::int64 size)
{
    // The old file has to go first, because a JUCE file stream opens an existing file without
    // truncating it. The size test shrinks the same file from limit + 1 to limit, and without the
    // delete it would stay one byte too long.
    file.deleteFile();
    juce::FileOutputStream out(file);
    // Writing one byte at size - 1 makes the length exactly size: for 10, the byte lands at
    // position 9. The size must be at least 1.
    out.setPosition(size - 1);
    out.writeByte(0);
    out.flush();
    return file;
}

// The byte count leaves out the terminating zero, so "RIFF" gives four bytes.
juce::MemoryBlock bytesOf(const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }
} // namespace

// The helpers are used in a fixed order: hold the worker, make the calls, look at queued(), then
// release. Without the hold the worker could take a request off the queue before the test looks.
class WebApiClips : public WebApiTest
{
protected:
    // Keeps the worker busy on one held request, so that what an operation queues stays in the queue.
    // Waits for this hold to arrive, not an earlier one, else the hold itself may still be queued.
    void holdTheWorker()
    {
        const auto holdsBefore = service.count("hold/");
        // The reply is set before the request is added, since the worker may send it straight
        // away.
        service.setNextReply("hold/", Reply::held(20000));
        client->addRequest(endpoint("hold/"), API_Adaptor::RequestType::apiCall, {});
        // A failed ASSERT leaves this helper but not the test that called it. On a second hold in
        // one test the count has to go from 1 to 2.
        ASSERT_TRUE(pumpMessagesUntil([this, holdsBefore] { return service.count("hold/") == holdsBefore + 1; }));
    }

    void releaseTheWorker()
    {
        // The reset comes before the held reply is let go. The other way round, the freed worker
        // could start on the queued uploads first.
        client->reset();
        service.releaseHeld();
        settle();
    }

    // The worker shares this array, so it is copied under the array's own lock and the tests read
    // the copy without holding it.
    juce::Array<API_Adaptor::API_Request> queued() const
    {
        const juce::ScopedLock sl(client->requests.getLock());
        juce::Array<API_Adaptor::API_Request> copy;
        copy.addArray(client->requests);
        return copy;
    }
};

TEST_F(WebApiClips, UploadsAboveTheirLimitSendNothingAndAtTheLimitAreQueued)
{
    // A signed-in user is needed here, since without one nothing is queued either and the size
    // checks would pass for the wrong reason.
    signIn(3, "a@b.c");
    const auto clip = folders.getRoot().getChildFile("big.wav");
    const auto thumb = folders.getRoot().getChildFile("big.png");
    holdTheWorker();

    // One byte over is the smallest size that must be refused. Both the queued and the waiting
    // form are tried.
    sparseFile(clip, API_Adaptor::maxClipUploadBytes + 1);
    EXPECT_FALSE(client->uploadAudio(clip, "", false).tree.isValid());
    EXPECT_FALSE(client->uploadAudio(clip, "", true).tree.isValid());
    sparseFile(thumb, API_Adaptor::maxThumbUploadBytes + 1);
    client->uploadAudioThumb(4, thumb, false);
    client->uploadAudioThumb(4, thumb, true);
    // The hold has already left the queue for the service, so an empty queue means that none of
    // the four calls added anything.
    EXPECT_TRUE(queued().isEmpty());

    // The limit itself is allowed.
    sparseFile(clip, API_Adaptor::maxClipUploadBytes);
    sparseFile(thumb, API_Adaptor::maxThumbUploadBytes);
    // A queued upload returns an invalid tree just as a refused one does, so only the queue tells
    // the two apart.
    EXPECT_FALSE(client->uploadAudio(clip, "", false).tree.isValid());
    client->uploadAudioThumb(4, thumb, false);
    const auto requests = queued();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].type, API_Adaptor::RequestType::upload);
    EXPECT_TRUE(requests[0].url.toString(false).endsWith("clip/upload_audio/"));
    EXPECT_EQ(requests[1].type, API_Adaptor::RequestType::upload);
    EXPECT_TRUE(requests[1].url.toString(false).endsWith("clip/set_audio_thumbnail/"));
    releaseTheWorker();

    // Nobody signed in: nothing, whatever the file.
    user.setProperty("id", -1, nullptr);
    holdTheWorker();
    // Five bytes are far below the limit, which leaves the missing user as the only reason to
    // refuse.
    clip.replaceWithText("small");
    EXPECT_FALSE(client->uploadAudio(clip, "", false).tree.isValid());
    EXPECT_TRUE(queued().isEmpty());
    releaseTheWorker();
}

TEST_F(WebApiClips, ASmallClipArrivesAsWavAudioTitledFromItsNameAndItsAnswerIsReturned)
{
    signIn(3, "a@b.c");
    // The title is made from this name: the extension is dropped, the underscore becomes a space
    // and each word gets a capital, giving "My Loop Take".
    const auto clip = folders.getRoot().getChildFile("my_loop take.aif");
    ASSERT_TRUE(clip.replaceWithText("audio"));
    service.setReply("clip/upload_audio/", Reply::json(R"({"id":77})"));

    API_Adaptor::Response answer;
    // The final true makes the call wait, so the service's id 77 comes back in the response
    // itself.
    const auto requests = requestsOf([&] { answer = client->uploadAudio(clip, "Drums", true); });
    EXPECT_EQ(static_cast<int>(answer.tree["id"]), 77);
    EXPECT_EQ(events.answers.load(), 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(fieldsOf(requests[0]), joined(juce::StringArray({ "user_id=3", "title=My Loop Take", "pack=Drums" })));
    ASSERT_EQ(requests[0].files.size(), 1u);
    EXPECT_EQ(requests[0].files[0].name, "audio_file");
    // The part is labelled audio/wav although the file is an .aif. The bytes go out unchanged.
    EXPECT_EQ(requests[0].files[0].contentType, "audio/wav");
    EXPECT_EQ(requests[0].files[0].data.toString(), "audio");
}

TEST_F(WebApiClips, ADownloadFetchesTheFullLinkElseThePreviewElseNothing)
{
    const auto full = service.getBaseAddress() + "media/full.wav";
    const auto preview = service.getBaseAddress() + "media/preview.wav";
    // The default reply answers paths without one of their own, here the two media files. The
    // look-up gets its own reply in every case.
    service.setDefaultReply(Reply::bytes(bytesOf("RIFF"), "audio/wav"));

    struct Case
    {
        const char* what;
        juce::String answer, fetched; // fetched: the path downloaded, empty for none
    };
    // When both links are present the full one wins, the preview is used only if it stands alone,
    // and an answer without links ends after the look-up.
    const std::vector<Case> cases {
        { "both", R"({"download_link":")" + full + R"(","preview_link":")" + preview + "\"}", "media/full.wav" },
        { "preview only", R"({"preview_link":")" + preview + "\"}", "media/preview.wav" },
        { "neither", R"({"id":3})", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A file left by an earlier case could otherwise satisfy the check on the downloaded
        // content.
        downloadDirectory().deleteRecursively();
        service.setReply("clip/get_audio_info/", Reply::json(c.answer));
        const auto requests = requestsOf([&] { client->downloadAudio(3, "", false); });
        // The first request is the look-up and the second, if there is one, the file itself.
        ASSERT_EQ(requests.size(), c.fetched.isEmpty() ? 1u : 2u);
        if (c.fetched.isEmpty())
            continue;
        EXPECT_EQ(requests[1].path, c.fetched);
        // The link's path is kept below the download folder, so media/full.wav is saved in a media
        // subfolder.
        EXPECT_EQ(downloadDirectory().getChildFile(c.fetched).loadFileAsString(), "RIFF");
    }
}

// The link is escaped twice: %252e%252e decodes once to %2e%2e and a second time to "..". Three
// such steps after API/ would climb out of the download folder if they were applied to the file's
// path.
TEST_F(WebApiClips, ALinkWhosePathDecodesToDotDotStaysInDownloads)
{
    service.setDefaultReply(Reply::bytes(bytesOf("RIFF"), "audio/wav"));
    service.setReply("clip/get_audio_info/", Reply::json(R"({"download_link":")" + service.getBaseAddress()
                                                         + R"(API/%252e%252e/%252e%252e/%252e%252e/evil.wav"})"));
    const auto requests = requestsOf([&] { client->downloadAudio("evil.wav", ""); });
    ASSERT_EQ(requests.size(), 2u);

    int found = 0;
    // The search covers the whole test root and not just the download folder, since a file written
    // to the wrong place would be outside it.
    for (const auto& entry : juce::RangedDirectoryIterator(folders.getRoot(), true, "evil.wav", juce::File::findFiles))
    {
        ++found;
        EXPECT_TRUE(entry.getFile().isAChildOf(downloadDirectory())) << entry.getFile().getFullPathName();
    }
    // Without this count the loop would also pass if no file had been written at all.
    EXPECT_EQ(found, 1);
}
