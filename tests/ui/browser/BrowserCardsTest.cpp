// A pack card: its picture from the service, the administrator's picture drop, and the pack download.
#include "BrowserFixture.h"
#include "framework/util/Folders.h"
#include "framework/util/JsonToJuceReader.h"
#include "framework/util/SharedHelpers.h"

namespace
{
using Card = SearchCols::PackColumn::PackItem;

// Opaque and used for whole pictures, so a rendered pixel can be compared with a blend of this one
// colour wherever the picture is sampled.
const juce::Colour pictureColour { 0xff3c78c8 };

juce::MemoryBlock pngOf(int w, int h)
{
    juce::Image image(juce::Image::RGB, w, h, false);
    image.clear(image.getBounds(), pictureColour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return out.getMemoryBlock();
}

// Drops the 12-byte end chunk of a PNG and 8 bytes of the chunk before it, while the header stays
// intact. The input must be longer than 20 bytes, or the unsigned size wraps.
juce::MemoryBlock truncated(const juce::MemoryBlock& data)
{
    return juce::MemoryBlock(data.getData(), data.getSize() - 20);
}

// A small PNG whose header claims 30000 x 30000.
juce::MemoryBlock claimingHuge()
{
    auto data = pngOf(8, 8);
    auto* bytes = static_cast<juce::uint8*>(data.getData());
    // A PNG's width starts at byte 16 (8 of signature, 4 of length, 4 of type) and its height at
    // byte 20, both big-endian: 0x75, 0x30 is 117 * 256 + 48 = 30000.
    for (int at : { 16, 20 })
    {
        bytes[at] = 0;
        bytes[at + 1] = 0;
        bytes[at + 2] = 0x75;
        bytes[at + 3] = 0x30;
    }
    return data;
}

void expectNear(juce::Colour actual, juce::Colour expected, int tolerance, const char* what)
{
    EXPECT_NEAR(actual.getRed(), expected.getRed(), tolerance) << what;
    EXPECT_NEAR(actual.getGreen(), expected.getGreen(), tolerance) << what;
    EXPECT_NEAR(actual.getBlue(), expected.getBlue(), tolerance) << what;
}
} // namespace

class BrowserCards : public BrowserTest
{
protected:
    // Opens a panel only when there is none, so later calls add cards beside the earlier ones. It
    // returns the last card, so the pack needs a name no shown card has. The lock is released
    // before settle pumps messages.
    Card& showPack(juce::ValueTree pack)
    {
        if (layout == nullptr)
            openLayout();
        {
            const juce::ScopedLock sl(SearchLayout::searchLock);
            layout->getResults().getOrCreateChildWithName("packs", nullptr).appendChild(pack, nullptr);
        }
        settle();
        return *packs().getCard(packs().getNumCards() - 1);
    }

    juce::ValueTree pictured(const juce::String& name, const juce::String& picturePath)
    {
        auto pack = item({ { "name", name }, { "id", 3 } }, "pack");
        pack.setProperty("image_link", service.endpoint(picturePath).toString(false), nullptr);
        return pack;
    }
};

TEST_F(BrowserCards, ATruncatedPictureIsDeletedFetchedAgainAndShown)
{
    const auto whole = pngOf(400, 400);
    // The cut picture answers one request and the whole one those after it, so a valid image with
    // a count of 2 proves the second fetch.
    service.setNextReply("img/keys.png", LoopbackWebService::Reply::bytes(truncated(whole), "image/png"));
    service.setReply("img/keys.png", LoopbackWebService::Reply::bytes(whole, "image/png"));
    auto& card = showPack(pictured("Keys", "img/keys.png"));
    ASSERT_TRUE(pumpMessagesUntil([&] { return card.image.isValid(); }, 8000));
    EXPECT_EQ(service.count("img/keys.png"), 2);
    pump(600);
    ASSERT_TRUE(card.focused);

    // At 0.9 over black, the colour (60, 120, 200) comes out near (54, 108, 180).
    const auto shown = render(card).getPixelAt(card.getWidth() / 4, card.getHeight() / 4);
    expectNear(shown, juce::Colours::black.overlaidWith(pictureColour.withAlpha(0.9f)), 12, "the picture at 0.9");
}

TEST_F(BrowserCards, ABrokenPictureIsAskedForTwiceThenThePlaceholderStays)
{
    struct Case
    {
        const char* what;
        LoopbackWebService::Reply reply;
    };
    const std::vector<Case> cases {
        { "always cut short", LoopbackWebService::Reply::bytes(truncated(pngOf(64, 64)), "image/png") },
        { "claiming 30000 x 30000", LoopbackWebService::Reply::bytes(claimingHuge(), "image/png") },
        { "not found", LoopbackWebService::Reply::text("missing", 404) },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // The counter moves between path and name: img/broken0.png belongs to "Broken 1", and the
        // last case is "Broken 3", the name used after the loop.
        const auto path = "img/broken" + juce::String(n++) + ".png";
        service.setReply(path, c.reply);
        auto& card = showPack(pictured("Broken " + juce::String(n), path));
        // The second request alone is too early a sign, as its reply may not be handled yet, so
        // the card's timer must have stopped too. The pump that follows leaves time for a third
        // request to show up.
        ASSERT_TRUE(pumpMessagesUntil([&] { return service.count(path) >= 2 && ! card.isTimerRunning(); }, 8000))
            << c.what;
        pump(1200);
        EXPECT_EQ(service.count(path), 2) << c.what;
        EXPECT_FALSE(card.image.isValid()) << c.what;
        EXPECT_FALSE(card.isLocalPack()) << c.what << ": the globe";
    }

    PresetTest::writePreset(userPluginFolder(), "Broken 3", "Local One");
    EXPECT_TRUE(packs().getCard(packs().getNumCards() - 1)->isLocalPack()) << "a folder on disk: the folder icon";
}

TEST_F(BrowserCards, OnlyAnAdministratorsPictureDropIsSent)
{
    const auto dir = folders.getRoot();
    const auto png = dir.getChildFile("cover.png");
    const auto gif = dir.getChildFile("cover.gif");
    const auto data = pngOf(16, 16);
    png.replaceWithData(data.getData(), data.getSize());
    gif.replaceWithText("GIF89a");

    auto& presetCard = showPack(item({ { "name", "Keys" }, { "id", 12 } }, "pack"));
    auto& clipCard = showPack(item({ { "name", "Drums" }, { "id", 13 }, { "producer", "Bo" } }, "pack"));

    EXPECT_FALSE(presetCard.isInterestedInFileDrag({ png.getFullPathName() }));
    // Called although the card declined the drag, so filesDropped has to check for the
    // administrator by itself.
    presetCard.filesDropped({ png.getFullPathName() }, 5, 5);
    setAdmin(true);
    EXPECT_TRUE(presetCard.isInterestedInFileDrag({ png.getFullPathName() }));
    presetCard.filesDropped({ gif.getFullPathName() }, 5, 5);
    // The count is taken once the client's queue is empty, so zero covers both the drop before
    // setAdmin and the GIF after it.
    EXPECT_EQ(sent("presets/pack/update/"), 0);

    presetCard.filesDropped({ png.getFullPathName() }, 5, 5);
    clipCard.filesDropped({ png.getFullPathName() }, 5, 5);
    ASSERT_EQ(sent("presets/pack/update/"), 1);
    ASSERT_EQ(sent("clips/pack/update/"), 1);
    // Apart from name and id, the packs differ in the producer property: the one with it goes to
    // the clips address, the other to the presets address.
    for (const auto& [path, id] : { std::pair { "presets/pack/update/", "12" }, { "clips/pack/update/", "13" } })
    {
        const auto request = service.getRequests(path)[0];
        EXPECT_EQ(request.field("id"), id) << path;
        ASSERT_EQ(request.files.size(), 1u) << path;
        EXPECT_EQ(request.files[0].name, "pack_image") << path;
        EXPECT_EQ(request.files[0].data.getSize(), data.getSize()) << path;
    }
    EXPECT_GE(sent("presets/get_pack/"), 1) << "the pack's details asked again";
    EXPECT_GE(sent("clip/get_pack_info/"), 1);
}

TEST_F(BrowserCards, ADownloadingCardShowsItsProgressAndASecondPressCancels)
{
    juce::ValueTree details("response");
    JsonToJuceReader reader;
    reader.ReadJsonSynchronous(R"({"id":3,"name":"Keys","plugin":"Test Plugin","presets":["A","B","C","D"]})", details);
    // The library must know the pack's four presets before the click; they make one finished
    // preset a quarter of the progress.
    library().updatePackMeta(plugin.getName(), details);
    service.setReply("presets/get_preset/", LoopbackWebService::Reply::held(20000));

    auto& card = showPack(item({ { "name", "Keys" }, { "id", 3 }, { "plugin", "Test Plugin" } }, "pack"));
    pump(600);
    card.image = juce::Image(juce::Image::RGB, 8, 8, false);
    card.image.clear(card.image.getBounds(), pictureColour);
    ASSERT_TRUE(card.downloadButton.isVisible());

    card.downloadButton.triggerClick();
    ASSERT_TRUE(pumpMessagesUntil([&] { return library().isDownloadingPack(3); }));
    pump(250);
    const int w = card.getWidth(), h = card.getHeight();
    // For a card of 200 by 200 the strip is min(33, 30) = 30 high, which puts the cross at x 90, y
    // 166.
    EXPECT_EQ(card.downloadButton.getBounds(), juce::Rectangle<int>(w / 2 - 10, h - juce::jmin(w / 6, 30) - 4, 20, 20))
        << "the cross";
    EXPECT_TRUE(card.downloadButton.getToggleState());
    EXPECT_FALSE(card.viewButton.isVisible());

    const auto overlay = card.findColour(StyleSheet::deepBackgroundColorId).withAlpha(0.85f);
    card.image = juce::Image(juce::Image::RGB, w, w, false);
    card.image.clear(card.image.getBounds(), pictureColour);
    // The expected colour is built in painting order: black, the picture at 0.9, then the overlay
    // at 0.85.
    const auto underPicture = juce::Colours::black.overlaidWith(pictureColour.withAlpha(0.9f));
    expectNear(render(card).getPixelAt(w / 4, h / 4), underPicture.overlaidWith(overlay), 12, "the overlay");

    const auto barWidth = [&] {
        const auto image = render(card);
        const int y = h / 2 + 17;
        const auto inside = image.getPixelAt(12, y);
        int x = 13;
        while (x < w && image.getPixelAt(x, y) != inside)
            ++x;
        return x - 13;
    };
    // One release lets one preset through and the next request is held again, so the progress
    // rests at p while it is measured. With a width of 200, 0.25 gives 45 - 6 = 39 pixels and 0.5
    // gives 90 - 6 = 84.
    for (float p : { 0.25f, 0.5f })
    {
        service.releaseHeld();
        ASSERT_TRUE(pumpMessagesUntil([&] { return library().getPackDLProgress() >= p; }, 8000)) << p;
        EXPECT_NEAR(barWidth(), juce::jmax(0, int(p * float(w - 20))) - 6, 1) << p;
    }

    // Normal again within two of the card's ticks; a busy machine's message thread may take longer for them.
    card.downloadButton.triggerClick();
    pump(200);
    EXPECT_FALSE(library().isDownloadingPack(3));
    EXPECT_TRUE(pumpMessagesUntil([&] { return ! card.downloadButton.getToggleState(); }, 3000));
    EXPECT_TRUE(card.viewButton.isVisible());
    service.releaseHeld();
}
