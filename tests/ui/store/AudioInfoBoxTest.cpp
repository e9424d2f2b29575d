// The clip info box: which sections show, its detail texts, its buttons and its purchases.
#include "StoreFixture.h"

#include "support/ReviewImages.h"
#include "ui/store/AudioInfoBox.h"

// Shows one item in the clip info box and checks its sections, texts and buttons, and what it
// sends to a loopback service. The box is made on an empty tree and the item is appended
// afterwards, so it has to take up an item that arrives later; a paint follows before anything is
// read. Tests that swap the item on an open box repeat the append and the paint themselves. The
// purchase test clears the service's log first, so that its counts cover only its own clicks.
class ClipInfoBox : public StoreTest
{
protected:
    // Meant for the first item only: it does not remove one already in the tree. The reference is
    // good until the next call, which replaces the box.
    AudioInfoBox& open(juce::ValueTree shown, int w = 260, int h = 420)
    {
        box = std::make_unique<AudioInfoBox>(itemTree);
        box->setSize(w, h);
        itemTree.appendChild(shown, nullptr);
        paintBox();
        return *box;
    }

    // The image is dropped; tests paint after changing the item and before reading the buttons.
    void paintBox() { render(*box); }

    // Lets the box's client send what it queued, then forgets the stand-in's log.
    void settle()
    {
        sentBy(box->getClient(), "");
        pump(50);
        // Cleared last, once the queue has been sent and messages have run, or a late request from
        // opening the box would be counted with the next click.
        service.clearLog();
    }

    // Declared before the box, so the box is destroyed first.
    juce::ValueTree itemTree { "item" };
    std::unique_ptr<AudioInfoBox> box;
};

TEST_F(ClipInfoBox, DetailsShowPricesAsFreeOrDollarsAndLengthsAsTimes)
{
    struct Case
    {
        const char* key;
        juce::var value;
        const char* expected;
    };
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, while 65 seconds show no hours at all. A
    // zero price reads as free with or without the dollar sign, other prices get two decimals, and
    // a key without a rule of its own passes through as it is.
    const Case cases[] = {
        { "length", 3725, "1:02:05" }, { "length", 65, "01:05" }, { "price", "0", "Free" },
        { "price", "$0.00", "Free" },  { "price", 4.5, "$4.50" }, { "key", "Am", "Am" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioInfoBox::detailText(c.key, c.value), c.expected) << c.key << " " << c.value.toString();
}

TEST_F(ClipInfoBox, APackShowsOnlyThePackSection)
{
    // The item has a pack name but neither a title nor an audio file, which leaves the clip's
    // button hidden.
    auto& b = open(item({ { "pack_name", "Drums" }, { "price", 10 }, { "id", 3 } }));
    EXPECT_FALSE(b.getBuyClipButton().isVisible());
    EXPECT_TRUE(b.getBuyPackButton().isVisible());
    EXPECT_TRUE(b.getViewPackButton().isVisible());
    EXPECT_EQ(b.getBuyPackButton().getButtonText(), "Buy Pack");
}

TEST_F(ClipInfoBox, TheClipButtonReadsGetForAFreeClipAndOwnedWithADownloadLink)
{
    auto& b = open(item({ { "title", "Kick" }, { "audio_file", "k.wav" }, { "id", 4 }, { "price", "0" } }));
    EXPECT_EQ(b.getBuyClipButton().getButtonText(), "Get Clip");
    EXPECT_FALSE(b.getPack().isValid());

    // The same box stays open, so the old item must go before the new one is added.
    itemTree.removeAllChildren(nullptr);
    itemTree.appendChild(item({ { "title", "Snare" },
                                { "audio_file", "s.wav" },
                                { "id", 5 },
                                { "price", 3 },
                                { "download_link", "https://cdn.example.com/s.wav" } }),
                         nullptr);
    paintBox();
    // The download link outweighs the price of 3: the button stays in view as a label but cannot
    // be pressed.
    EXPECT_EQ(b.getBuyClipButton().getButtonText(), "Owned");
    EXPECT_FALSE(b.getBuyClipButton().isEnabled());
    EXPECT_TRUE(b.getBuyClipButton().isVisible());
}

TEST_F(ClipInfoBox, ABuyNeedsABalanceThatCoversThePrice)
{
    signIn(7);
    auto& b = open(item({ { "title", "Kick" }, { "audio_file", "k.wav" }, { "id", 4 }, { "price", 5 } }));
    settle();

    b.buttonClicked(&b.getBuyClipButton());
    // The user is signed in but has no balance yet, and that counts as too little, not as unknown.
    EXPECT_TRUE(messageWindows.getMessages().contains("Not Enough Cash in your Account"));
    EXPECT_EQ(sentBy(b.getClient(), "clip/purchase/"), 0) << "without a balance nothing is sent";

    shared().getUserData().setProperty("balance", 20.0, nullptr);
    b.buttonClicked(&b.getBuyClipButton());
    EXPECT_EQ(sentBy(b.getClient(), "clip/purchase/"), 1);
    // A purchase that goes out is accompanied by a request for the clip's record; the refused one
    // at the end asks for nothing.
    EXPECT_EQ(service.count("clip/get_audio_info/"), 1);
    EXPECT_EQ(service.getRequests("clip/purchase/")[0].field("clip_id"), "4");
    settle();

    // The price is raised in place to 25, above the balance of 20, so the click has to judge by
    // the item's present price.
    itemTree.getChild(0).setProperty("price", 25, nullptr);
    b.buttonClicked(&b.getBuyClipButton());
    EXPECT_EQ(sentBy(b.getClient(), "clip/purchase/"), 0);
    EXPECT_EQ(service.count("clip/get_audio_info/"), 0);
}

TEST_F(ClipInfoBox, TheServicesRecordReplacesTheClipAndBringsItsPack)
{
    // Both replies are set before the box opens, because showing the clip is what starts the
    // requests.
    service.setReply("clip/get_audio_info/",
                     LoopbackWebService::Reply::json(R"({"id":4,"title":"Kick v2","audio_file":"k.wav","price":2})"));
    service.setReply("clip/get_pack_info/", LoopbackWebService::Reply::json(R"({"id":4,"pack_name":"Drums"})"));
    auto& b = open(item({ { "title", "Kick" }, { "audio_file", "k.wav" }, { "id", 4 } }));
    ASSERT_TRUE(pumpMessagesUntil([&] { return b.getPack().isValid(); }));
    EXPECT_EQ(b.getClip()["title"].toString(), "Kick");
    EXPECT_EQ(b.getPack()["pack_name"].toString(), "Drums");
}

TEST_F(ClipInfoBox, ReviewImages)
{
    open(item({ { "title", "Kick Loop" },
                { "artist", "Ann" },
                { "description", "A tight kick, dry." },
                { "audio_file", "k.wav" },
                { "id", 4 },
                { "bpm", 120 },
                { "length", 3725 },
                { "key", "Am" },
                { "price", 4.5 },
                { "loops", 3 } }));
    EXPECT_TRUE(ReviewImages::write(render(*box), "store-info-box-clip").existsAsFile());
    itemTree.removeAllChildren(nullptr);
    itemTree.appendChild(item({ { "pack_name", "Drums" }, { "price", 0 }, { "loops", 12 }, { "samples", 40 } }),
                         nullptr);
    // The item was swapped by hand, so the box is painted once before its picture is taken, as
    // open does for the clip.
    render(*box);
    EXPECT_TRUE(ReviewImages::write(render(*box), "store-info-box-pack").existsAsFile());
}
