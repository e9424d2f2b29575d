/*
 * Checks how the reverb's editor handles files: choosing an impulse response, uploading it as a
 * preset for an administrator, and finding the picture for the current clip. Metadata and service
 * replies are mostly set before open(), because an opened editor looks for its picture without
 * being asked. Requests run in the background, so a test pumps messages until the loopback service
 * has counted a request or the image box has the expected width. Pictures are written in different
 * sizes so that the width alone tells which file is shown.
 */
#include "ui/effects/convolution/TessarineUIFixture.h"

#include "ui/effects/convolution/TessarineThumbnails.h"

namespace
{
// The same path fragments serve to set a reply, to count requests and to fetch them again, so a
// changed endpoint has to be changed here just once.
const juce::String clipInfo { "clip/get_audio_info/" }, thumbUpload { "clip/set_audio_thumbnail/" },
    presetUpload { "presets/upload_preset/" };

// Overwrites the file with 4000 bytes from a fixed seed, so the content is the same on each run
// and a failure can be repeated.
juce::File randomBytes(const juce::File& file)
{
    juce::MemoryBlock bytes(4000);
    juce::Random random(3);
    random.fillBitsRandomly(bytes.getData(), bytes.getSize());
    file.replaceWithData(bytes.getData(), bytes.getSize());
    return file;
}
} // namespace

TEST_F(TessarineUITest, AChosenResponseStartsAPresetNamedAfterItOnlyWhenItLoads)
{
    auto& editor = open();
    // The upper-case extension is deliberate: it must be accepted like a lower-case one, and the
    // preset name must still lose it.
    editor.loadImpulseFile(unitImpulse("room.WAV"));
    EXPECT_EQ(effect.getEngine().getCurrentFile().getFileName(), "room.WAV");
    EXPECT_EQ(meta("name").toString(), "room");
    EXPECT_EQ(meta("preset_name").toString(), "room");
    EXPECT_EQ(meta("product_name").toString(), "Tessarine");
    EXPECT_FALSE(effect.getCurrentMetadata().hasProperty("id"));

    // Another type, and bytes that are no audio, change nothing: the preset and the response stay.
    setMeta("id", 12);
    // A deep copy is needed here. A plain ValueTree copy shares its data with the original, so the
    // later comparison would hold whatever the editor had changed.
    const auto before = effect.getCurrentMetadata().createCopy();
    editor.loadImpulseFile(unitImpulse("room.txt"));
    // Here the extension is right and just the content is wrong, so a check of the file name alone
    // would let it through.
    editor.loadImpulseFile(randomBytes(folders.getRoot().getChildFile("x.wav")));
    editor.loadImpulseFile({});
    EXPECT_TRUE(effect.getCurrentMetadata().isEquivalentTo(before));
    EXPECT_EQ(effect.getEngine().getCurrentFile().getFileName(), "room.WAV");
    // An upload would arrive in the background, so the count of zero means something only after
    // messages have had time to run.
    pump(50);
    EXPECT_EQ(service.count(presetUpload), 0) << "not an administrator";
}

TEST_F(TessarineUITest, AnAdministratorsChosenResponseIsSavedAsAPresetAndUploaded)
{
    // The administrator is set up before the editor opens. Debug stays off, which shows that
    // saving and uploading don't depend on it.
    setAdmin(true, false);
    auto& editor = open();
    editor.loadImpulseFile(unitImpulse("Big Room.wav"));
    // The search is recursive, so the test doesn't fix which subfolder of the preset folder
    // receives the file.
    const auto saved = effect.getUserPluginPresetFolder().findChildFiles(juce::File::findFiles, true, "Big Room.fx");
    ASSERT_EQ(saved.size(), 1);
    // Waiting for the count also guards the next line: front() on an empty list of requests would
    // be undefined.
    ASSERT_TRUE(pumpMessagesUntil([this] { return service.count(presetUpload) == 1; }, 10000));
    const auto request = service.getRequests(presetUpload).front();
    EXPECT_EQ(request.field("preset_name"), "Big Room");
    ASSERT_EQ(request.files.size(), 1u);
    EXPECT_EQ(request.files.front().name, "preset_file");
}

// Works on paths alone, so it needs neither the fixture nor an existing folder. A link loses its
// scheme and host, is percent-decoded and is then joined to the downloads folder, unless one of
// its parts could lead elsewhere.
TEST(TessarineThumbnails, ALinkIsReadFromDiskOnlyInsideDownloads)
{
    const auto downloads = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("dl");
    // An empty second entry means the link is refused. The encoded cases show that the check has
    // to follow decoding: "%2E%2E%2Fx.png" looks like one plain name until it turns into
    // "../x.png". Doubled slashes are merely collapsed, and "%20" becomes a space in the file
    // name.
    const std::pair<const char*, const char*> cases[] = {
        { "https://host/API/Media/30/Tessarine/Hall.png", "API/Media/30/Tessarine/Hall.png" },
        { "https://host/API/Media/My%20Hall.png", "API/Media/My Hall.png" },
        { "/API//Media/Hall.png", "API/Media/Hall.png" },
        { "../../x.png", "" },
        { "https://host/API/../../x.png", "" },
        { "https://host/%2E%2E/%2e%2e/x.png", "" },
        { "https://host/API/./x.png", "" },
        { "https://host/API/%2E%2E%2Fx.png", "" },
        { "..\\..\\x.png", "" },
        { "", "" },
    };
    for (const auto& [link, expected] : cases)
    {
        const auto file = TessarineThumbnails::localFileForLink(link, downloads);
        // A refusal is a default File. It needs its own branch because joining an empty name to
        // the downloads folder would not give that.
        if (juce::String(expected).isEmpty())
            EXPECT_EQ(file, juce::File()) << link;
        else
            EXPECT_EQ(file, downloads.getChildFile(expected)) << link;
    }
}

TEST_F(TessarineUITest, TheClipsLinkedPictureIsShownFromDownloadsElseFetchedAndNeverFromOutside)
{
    setMeta("asset_id", 7);
    // The path below downloads repeats the path of the link in the reply, which is how the two are
    // matched. The width of 21 identifies this file later.
    const auto local = writeImage(downloadDirectory().getChildFile("API/Media/30/Tessarine/Hall.png"), 21, 13);
    service.setReply(clipInfo, LoopbackWebService::Reply::json("{\"thumb_link\": \"" + service.getBaseAddress()
                                                               + "API/Media/30/Tessarine/Hall.png\"}"));
    auto& editor = open();
    // The link arrives with the service's answer, so the picture can't be expected straight after
    // open().
    ASSERT_TRUE(pumpMessagesUntil([&] { return editor.getImageBox().getImage().getWidth() == 21; }, 10000));
    EXPECT_EQ(meta("thumb_fileName").toString(), "Hall.png");
    EXPECT_EQ(service.getRequests(clipInfo).front().field("id"), "7");

    // Without the local copy the box fetches the link itself.
    local.deleteFile();
    // Clears the picture from the first part, so that nothing left over can stand for a result of
    // the next refresh.
    editor.getImageBox().setImageFile({});
    // The reply has no image data, so this part can check just that the link was requested, not
    // that a picture appears.
    service.setReply("API/Media/30/Tessarine/Hall.png", LoopbackWebService::Reply::bytes({}, "image/png"));
    editor.refreshUI();
    EXPECT_TRUE(pumpMessagesUntil([&] { return service.count("API/Media/30/Tessarine/Hall.png") > 0; }, 10000));

    // A link that climbs out of Downloads is never read from disk, even where a picture lies there.
    writeImage(downloadDirectory().getParentDirectory().getParentDirectory().getChildFile("x.png"), 5, 5);
    service.setReply(clipInfo, LoopbackWebService::Reply::json("{\"thumb_link\": \"../../x.png\"}"));
    editor.getImageBox().setImageFile({});
    // Earlier refreshes have already raised the count, so waiting for a count above zero would end
    // at once. The wait has to be for one more than now.
    const int asked = service.count(clipInfo);
    editor.refreshUI();
    ASSERT_TRUE(pumpMessagesUntil([&] { return service.count(clipInfo) > asked; }, 10000));
    // The count rises when the request arrives, before the editor has dealt with the reply. The
    // extra time lets a wrongly accepted picture show up.
    pump(300);
    EXPECT_FALSE(editor.getImageBox().getImage().isValid());
}

TEST_F(TessarineUITest, WithoutALinkTheNamedThumbnailShowsPngFirstAndNoAssetClearsThePicture)
{
    const auto folder = TessarineThumbnails::thumbnailFolder();
    // Both files bear the preset's name "My Hall" without its space. Widths 11 and 17 tell the PNG
    // from the JPEG.
    const auto png = writeImage(folder.getChildFile("MyHall.png"), 11, 11);
    writeImage(folder.getChildFile("MyHall.jpeg"), 17, 17);
    setMeta("asset_id", 7);
    setMeta("preset_name", "My Hall");
    auto& editor = open();
    // Checked without pumping: a named thumbnail is a local file and is shown by the time open()
    // returns.
    EXPECT_EQ(editor.getImageBox().getImage().getWidth(), 11);

    png.deleteFile();
    editor.refreshUI();
    EXPECT_EQ(editor.getImageBox().getImage().getWidth(), 17);

    effect.getCurrentMetadata().removeProperty("asset_id", nullptr);
    // Makes sure that removing the property really leaves the effect without an asset, since the
    // last refresh tests that state.
    ASSERT_EQ(effect.getAssetId(), -1);
    editor.refreshUI();
    EXPECT_FALSE(editor.getImageBox().getImage().isValid());
}

TEST_F(TessarineUITest, NeitherARefreshNorAnUploadWaitsForTheService)
{
    // Set before the editor opens, so that its first request is held as well. The fixture releases
    // held replies in TearDown.
    service.setDefaultReply(LoopbackWebService::Reply::held(30000));
    setMeta("asset_id", 7);
    // The two ids differ on purpose: the upload further down must carry the asset's 7 and not this
    // 3.
    setMeta("id", 3);
    auto& editor = open();
    const auto picture = writeImage(folders.getRoot().getChildFile("space.png"), 8, 8);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    editor.refreshUI();
    editor.loadImage(picture);
    // A generous limit for slow machines, yet a call that sat waiting for a held reply would
    // overrun it.
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    EXPECT_TRUE(
        pumpMessagesUntil([this] { return service.count(clipInfo) > 0 && service.count(thumbUpload) > 0; }, 10000))
        << "both requests are held by the service at once";
    EXPECT_EQ(editor.getImageBox().getImage().getWidth(), 8) << "the chosen picture shows meanwhile";
    const auto upload = service.getRequests(thumbUpload).front();
    EXPECT_EQ(upload.field("id"), "7");
    ASSERT_EQ(upload.files.size(), 1u);
    EXPECT_EQ(upload.files.front().name, "thumb_file");
}

TEST_F(TessarineUITest, AnEditorOpenedBeforeItCanShowRefreshesOnceItCan)
{
    const auto folder = TessarineThumbnails::thumbnailFolder();
    writeImage(folder.getChildFile("MyHall.png"), 11, 11);
    setMeta("asset_id", 7);
    setMeta("preset_name", "My Hall");
    // Overrides the readiness that the fixture forces on for the other tests, and has to come
    // before open().
    RefreshReadiness::setForcedReady(false);
    auto& editor = open();
    pump(300);
    EXPECT_NE(editor.getImageBox().getImage().getWidth(), 11) << "not on a window yet";
    RefreshReadiness::setForcedReady(true);
    // Nobody calls refreshUI() here; the editor must notice by itself that it has become ready.
    EXPECT_TRUE(pumpMessagesUntil([&] { return editor.getImageBox().getImage().getWidth() == 11; }, 2000));
}
