/*
 * Runs the sampler's scan-and-upload feature against a local web service and checks what is sent,
 * which messages appear and which preset files are written. A test signs a user in through
 * signIn(), fills the scan folder with addWav(), and calls scan(), which starts the scan and pumps
 * the message loop until the scan and the web client have finished. The results are then read from
 * the service's recorded requests, the captured message windows, the change counter and the preset
 * folder. The last test calls the folder walk directly, without a scan.
 */
#include "sampler/PreviewTestFiles.h"
#include "sampler/ScannerPresetUploader.h"
#include "sampler/player/SamplePlayer.h"
#include "support/CapturedMessageWindows.h"
#include "support/LoopbackWebService.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

namespace
{
constexpr const char* adminEmail = "admin@example.com";

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// An administrator signed in, the desktop's scan folder of the isolated home, and the stand-in service
// answering the clip uploads with the id 77.
struct ScannerTest : ::testing::Test
{
    // Default replies for the two endpoints. The scan folder is deleted first, so a test begins
    // without one until it adds a file or creates the folder.
    ScannerTest()
    {
        service.setReply("clip/upload_audio/", LoopbackWebService::Reply::json(R"({"id": 77})"));
        service.setReply("presets/upload_preset/", LoopbackWebService::Reply::json("{}"));
        folder.deleteRecursively();
        player->prepareToPlay(44100.0, 256);
    }

    // The player goes first, while the service and the folders it may still be using exist. The
    // shared data can have other holders, so the administrator list and the login are reset and
    // not left to the next test.
    ~ScannerTest() override
    {
        player.reset();
        folder.deleteRecursively();
        shared->getServiceSettings().setAdminIdentities({});
        shared->logout();
    }

    // Sets the administrator list to adminEmail whatever address is passed, so the rights of the
    // user signing in depend on how email compares with it.
    void signIn(const juce::String& email)
    {
        shared->getServiceSettings().setAdminIdentities({ adminEmail });
        juce::ValueTree answer("userData");
        answer.setProperty("email", email, nullptr);
        answer.setProperty("id", 5, nullptr);
        shared->update_QV_UserData(answer);
    }

    juce::File addWav(const juce::String& name)
    {
        return PreviewTestFiles::writeWav(folder.getChildFile(name), 44100.0, 22050, 440.0, 0.5f);
    }

    // Starts a scan, through the load menu or with the change counter listening, and waits for its thread
    // to end.
    bool scan(bool throughLoadMenu = false)
    {
        if (throughLoadMenu)
            player->loadMenuCallback(SamplePlayer::scanAndUploadId);
        else
            player->scanAndUploadPresets(&changes);
        const bool done = pumpMessagesUntil([this] { return ! player->isScanningPresets(); }, 30000);
        auto& client = player->getWebClient();
        // The web client can still have requests queued when the scan itself has ended. Draining
        // them makes the service's request counts final.
        pumpMessagesUntil([&client] { return client.getNumQueuedRequests() == 0 && ! client.isThreadRunning(); });
        // A last 50 ms of message handling delivers notifications still in the queue, such as
        // change callbacks.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        return done;
    }

    // Compares whole strings, so the trailing space in "LOOP FOUND " is part of the match.
    int countMessages(const juce::String& text) const
    {
        int n = 0;
        for (const auto& m : windows.getMessages())
            n += m == text ? 1 : 0;
        return n;
    }

    CapturedMessageWindows windows;
    TemporaryMakerFolders folders;
    LoopbackWebService service;
    juce::SharedResourcePointer<MySharedData> shared;
    // Declared after folders, because the path is looked up during construction, when the
    // temporary home must already be in place.
    const juce::File folder = ScannerPresetUploader::getScanFolder();
    std::unique_ptr<SamplePlayer> player = std::make_unique<SamplePlayer>();
    ChangeCounter changes;
};
} // namespace

TEST_F(ScannerTest, OnlyTheAdministratorMayScan)
{
    addWav("pad.wav");
    // Nobody signed in, another user, and an e-mail that merely contains the administrator's.
    for (const auto* email : { "", "someone@example.com", "admin@example.com.other.net" })
    {
        SCOPED_TRACE(email);
        // Drops the user of the previous pass, so the empty address really means nobody is signed
        // in.
        shared->logout();
        if (juce::String(email).isNotEmpty())
            signIn(email);
        // The captured messages pile up over the loop, so this count is also the index of the
        // message that the coming scan should add.
        const int before = windows.getMessages().size();
        ASSERT_TRUE(scan(juce::String(email).isEmpty())); // the load menu's id starts a scan too
        const auto messages = windows.getMessages();
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_EQ(messages[before], "Not Logged in");
    }
    EXPECT_EQ(service.getNumRequests(), 0);
    EXPECT_EQ(changes.count, 0);
}

TEST_F(ScannerTest, WithoutAFolderOrFilesNothingIsSent)
{
    signIn("ADMIN@Example.COM");
    // The fixture deleted the scan folder and nothing has created it since, so this scan finds
    // none.
    ASSERT_TRUE(scan());
    EXPECT_EQ(windows.getMessages(), juce::StringArray("NO SCAN DIR")) << "the e-mail in other letter case counts";

    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(scan());
    // The count spans both scans, so just one of them sent a change notification.
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(service.getNumRequests(), 0);
}

TEST_F(ScannerTest, EachFileIsUploadedAndGetsAPresetWithTheStoresId)
{
    signIn(adminEmail);
    addWav("Drum Loop 1.wav");
    addWav("pad.wav");
    ASSERT_TRUE(scan());

    const auto uploads = service.getRequests("clip/upload_audio/");
    ASSERT_EQ(uploads.size(), 2u);
    for (const auto& request : uploads)
    {
        EXPECT_EQ(request.field("pack"), "Sample Player");
        ASSERT_EQ(request.files.size(), 1u);
    }
    // Two files but one such message, and the order below puts it ahead of the upload of "Drum
    // Loop 1".
    EXPECT_EQ(countMessages("LOOP FOUND "), 1);
    const auto messages = windows.getMessages();
    EXPECT_LT(messages.indexOf("LOOP FOUND "), messages.indexOf("Uploading Drum Loop 1"));
    EXPECT_LT(messages.indexOf("Uploading Drum Loop 1"), messages.indexOf("Uploading pad"));
    EXPECT_EQ(changes.count, 1);

    const auto presetUploads = service.getRequests("presets/upload_preset/");
    ASSERT_EQ(presetUploads.size(), 2u);
    // The id 77 travels from the clip upload's reply into the preset upload, and below into the
    // saved preset's id attribute.
    for (const auto& request : presetUploads)
        EXPECT_EQ(request.field("asset_id"), "77") << "the preset names the uploaded clip";
    for (const auto* name : { "Drum Loop 1", "pad" })
    {
        SCOPED_TRACE(name);
        const auto found = player->getUserPluginPresetFolder().findChildFiles(juce::File::findFiles, true, "*.fx");
        juce::File preset;
        // The search is recursive and ignores letter case, so the test does not depend on the
        // subfolder or the case the preset was saved with.
        for (const auto& f : found)
            if (f.getFileNameWithoutExtension().equalsIgnoreCase(name))
                preset = f;
        ASSERT_TRUE(preset.existsAsFile());
        const auto xml = juce::parseXML(preset);
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(xml->getIntAttribute("id"), 77);
        EXPECT_EQ(xml->getStringAttribute("tags"), "clean");
        EXPECT_EQ(xml->getStringAttribute("preset_group"), "default");
        EXPECT_EQ(xml->getStringAttribute("product_name"), "Sample Player");
        EXPECT_EQ(xml->getStringAttribute("product_version"), juce::String(player->getPlugVersion(), 2));
        // The version is written with two decimals, as a value of 1.5 would be "1.50", and the
        // pattern wants two characters after the dot.
        EXPECT_TRUE(xml->getStringAttribute("product_version").matchesWildcard("*.??", true));
    }
}

TEST_F(ScannerTest, AFailedFileIsReportedAndTheScanGoesOn)
{
    signIn(adminEmail);
    addWav("a first.wav");
    const auto noise = folder.getChildFile("b noise.wav");
    // Random bytes under a .wav name pass the choice by extension but can't be decoded, so this
    // file fails before an upload.
    const auto bytes = PreviewTestFiles::randomBytes(6000, 11);
    noise.replaceWithData(bytes.getData(), bytes.getSize());
    addWav("c last.wav");
    // Applies to one request, the upload of "a first". The later upload gets the default reply
    // with id 77 again.
    service.setNextReply("clip/upload_audio/", LoopbackWebService::Reply::json(R"({"error": "no"})"));
    ASSERT_TRUE(scan());

    EXPECT_EQ(countMessages("FAILED a first"), 1) << "an answer without an id";
    EXPECT_EQ(countMessages("FAILED to load"), 1);
    EXPECT_EQ(countMessages("Uploading c last"), 1);
    // Three files, two uploads, one preset: "a first" is sent but gets no id, "b noise" is never
    // sent, and "c last" goes all the way through.
    EXPECT_EQ(service.count("clip/upload_audio/"), 2);
    EXPECT_EQ(service.count("presets/upload_preset/"), 1);
    // One notification for the whole scan, whether or not files failed along the way.
    EXPECT_EQ(changes.count, 1);
}

TEST_F(ScannerTest, DestroyingTheSamplerMidScanStopsTheScanFirst)
{
    signIn(adminEmail);
    addWav("pad.wav");
    addWav("second.wav");
    service.setReply("clip/upload_audio/", LoopbackWebService::Reply::held(20000));
    player->scanAndUploadPresets();
    // Waits until the first upload has reached the service, so the player is destroyed while its
    // scan is stuck in a request.
    ASSERT_TRUE(pumpMessagesUntil([this] { return service.count("clip/upload_audio/") == 1; }, 20000));
    player->scanAndUploadPresets(); // ignored while one runs
    EXPECT_TRUE(player->isScanningPresets());

    const auto start = juce::Time::getMillisecondCounter();
    // The reply is held for 20 seconds, so finishing within 5 means the destructor broke off the
    // request and did not wait for it. The pointer is null afterwards, which makes the reset in
    // the fixture's destructor do nothing.
    player.reset();
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 5000u) << "the held upload is cancelled";
    // Gives callbacks queued by the destroyed player time to run, and a scan still alive time to
    // send "second.wav". The count must stay at 1.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(service.count("clip/upload_audio/"), 1);
}

TEST_F(ScannerTest, TheWalkTakesAudioFilesFollowsLinksAndEntersNoFolderTwice)
{
    const auto sub = folder.getChildFile("Loops");
    ASSERT_TRUE(sub.createDirectory());
    // The contents are plain text, so the walk can go by the file name alone. Hidden files and
    // upper-case extensions count, while .flac and .txt do not.
    for (const auto* name : { "a.wav", ".hidden.aiff", "Loops/b.mp3", "Loops/c.AIF", "d.flac", "notes.txt" })
        folder.getChildFile(name).replaceWithText("x");
    // Two links test the walk: one inside Loops leads back up to its parent and forms a cycle, and
    // the other is a second way into Loops. Following either without remembering visited folders
    // would loop or list b.mp3 and c.AIF twice.
    ASSERT_TRUE(folder.createSymbolicLink(sub.getChildFile("back to the top"), true));
    ASSERT_TRUE(sub.createSymbolicLink(folder.getChildFile("loops again"), true));

    juce::StringArray names;
    for (const auto& f : ScannerPresetUploader::findAudioFiles(folder))
        names.add(f.getFileName());
    // Sorted without regard to case, so the comparison does not depend on the order in which the
    // file system returns entries.
    names.sort(true);
    EXPECT_EQ(names.joinIntoString(","), ".hidden.aiff,a.wav,b.mp3,c.AIF");
}
