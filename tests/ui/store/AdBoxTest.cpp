// The advertisement box: what a fetched advertisement gives, where its links go, its draw and its close.
#include "StoreFixture.h"

#include "support/ReviewImages.h"
#include "ui/store/AdBox.h"

// Runs the advertisement box against a loopback web service, with chance and link opening replaced
// so that a test can steer the one and watch the other. The fixture installs its own random source
// and link handler when it is made and puts the earlier ones back when it goes. A test first calls
// advertise, which sets the reply and stores the picture, and then openBox, which makes the box
// inside the host panel. A closed box deletes itself, so the tests hold boxes by SafePointers,
// which turn null at that moment.
class AdvertBox : public StoreTest
{
protected:
    // Each hook is swapped and its earlier value kept in one step, for the destructor to put back.
    // Both lambdas capture this, so they must be uninstalled before the fixture is gone.
    AdvertBox()
        : previousDraw(AdBox::setRandomSource([this] { return drawn; })),
          previousOpener(std::exchange(shared().openUrl, [this](const juce::URL& u) {
              opened.add(u.toString(true));
              return true;
          }))
    {}

    ~AdvertBox() override
    {
        // The host does not own its children, so boxes still open are deleted here. One that has
        // already closed left a null pointer, and deleting null does nothing.
        for (auto& box : boxes)
            delete box.getComponent();
        AdBox::setRandomSource(std::move(previousDraw));
        shared().openUrl = std::move(previousOpener);
    }

    // Answers the advertisement with these fields and a picture already in the downloads folder.
    void advertise(std::initializer_list<std::pair<const char*, juce::String>> fields, bool withPicture = true)
    {
        // The object is reference counted: the var built for the JSON text below takes it over and
        // frees it.
        auto* object = new juce::DynamicObject();
        if (withPicture)
            object->setProperty("image_url", picture().toString(false));
        for (const auto& [key, value] : fields)
            object->setProperty(key, value);
        maker.setReply("marketing/get_plugin_ad/",
                       LoopbackWebService::Reply::json(juce::JSON::toString(juce::var(object))));

        juce::Image image(juce::Image::RGB, 160, 90, true);
        juce::Graphics(image).fillAll(juce::Colours::teal);
        const auto file = getLocalFileForDownload(picture());
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out(file);
        // The stream opens an existing file at its end. Without the rewind and the truncation, a
        // second call in the same test would append its picture to the first.
        out.setPosition(0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream(image, out);
    }

    juce::URL picture() const { return maker.endpoint("media/ad_one.png"); }

    // A new box inside a host panel of the given size; the host holds it by a SafePointer only.
    juce::Component::SafePointer<AdBox> openBox(int w = 500, int h = 300)
    {
        host.setSize(w, h);
        auto* box = new AdBox();
        // Added without being made visible, so a box that is visible afterwards has shown itself.
        host.addChildComponent(box);
        // The host got its size before the box became its child, so no resize has reached the box.
        // This call gives it the size to lay itself out by.
        box->parentSizeChanged();
        boxes.add(box);
        return box;
    }

    LoopbackWebService maker;
    juce::Component host;
    // Read at each draw, so a test can change it between two boxes. The default lies above the
    // threshold, so a box stays hidden only for some other reason.
    float drawn = 0.99f;
    juce::StringArray opened;
    juce::Array<juce::Component::SafePointer<AdBox>> boxes;
    // Declared after drawn and opened, because initialising these two members installs the lambdas
    // that use them.
    AdBox::RandomSource previousDraw;
    std::function<bool(const juce::URL&)> previousOpener;
};

TEST_F(AdvertBox, WithoutAnAdvertisementOrItsPictureOnlyAHiddenCloseButtonIsLeft)
{
    const auto onlyClose = [](AdBox& box) {
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(box.getDownloadButton(), nullptr);
        EXPECT_EQ(box.getReadMoreButton(), nullptr);
        EXPECT_FALSE(box.getImage().isValid());
        EXPECT_EQ(box.getNumChildComponents(), 1);
    };
    // The lambda is called at once, only to set the flag on a finished reply. The draw is still
    // 0.99, so it is the lack of an answer that hides the box.
    maker.setReply("marketing/get_plugin_ad/", [] {
        auto reply = LoopbackWebService::Reply::json("{}");
        reply.closeUnanswered = true;
        return reply;
    }());
    onlyClose(*openBox());

    // This reply arrives and has a good link, but names no picture: the link alone earns neither a
    // button nor a visible box.
    advertise({ { "view_link", "https://quorvel.example/read" } }, false);
    onlyClose(*openBox());
}

TEST_F(AdvertBox, LinksTakeThePlacesLeftOfCloseAndOnlyWebAddressesGetOne)
{
    struct Case
    {
        const char* download;
        const char* view;
        bool hasDownload;
        int readMoreX; // from the right edge; 0 for no button
    };
    // Close starts 100 pixels from the right edge, at x = 400 in a box 500 wide. Download takes x
    // = 300 when it is there and pushes the view link to x = 200; without it the view link moves
    // up to x = 300. Links with the file and ftp schemes get no button.
    const Case cases[] = {
        { "", "", false, 0 },
        { "", "https://quorvel.example/read", false, 200 },
        { "https://quorvel.example/get", "https://quorvel.example/read", true, 300 },
        { "file:///etc/passwd", "ftp://quorvel.example/read", false, 0 },
    };
    const int w = 500, h = 300;
    for (const auto& c : cases)
    {
        advertise({ { "download_link", c.download }, { "view_link", c.view }, { "headline", "New sounds" } });
        auto box = openBox(w, h);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getCloseButton().getBounds(), juce::Rectangle<int>(w - 100, h - 30, 60, 25));
        EXPECT_EQ(box->getDownloadButton() != nullptr, c.hasDownload) << c.download;
        if (c.hasDownload)
        {
            EXPECT_EQ(box->getDownloadButton()->getBounds(), juce::Rectangle<int>(w - 200, h - 30, 100, 25));
        }
        EXPECT_EQ(box->getReadMoreButton() != nullptr, c.readMoreX != 0) << c.view;
        if (c.readMoreX != 0)
        {
            EXPECT_EQ(box->getReadMoreButton()->getBounds(), juce::Rectangle<int>(w - c.readMoreX, h - 30, 100, 25));
        }
        EXPECT_EQ(box->getHeadline(), "New sounds");
    }

    advertise({ { "view_link", "https://quorvel.example/read" } });
    auto box = openBox();
    // triggerClick only posts the click, so messages have to run before the handler sees the
    // address.
    box->getReadMoreButton()->triggerClick();
    ASSERT_TRUE(pumpMessagesUntil([this] { return ! opened.isEmpty(); }));
    EXPECT_EQ(opened, juce::StringArray("https://quorvel.example/read"));
}

TEST_F(AdvertBox, OnlyADrawAboveTheThresholdShowsTheBox)
{
    advertise({});
    drawn = 0.96f;
    EXPECT_TRUE(openBox()->isVisible());
    // The threshold itself does not count as above it: 0.96 shows the box and 0.95 does not.
    drawn = 0.95f;
    EXPECT_FALSE(openBox()->isVisible());
}

TEST_F(AdvertBox, ABoxNarrowerThanEightPixelsDrawsNoFrame)
{
    advertise({});
    // Takes one pixel on the left edge, so the frame is found by comparing widths and no colour
    // has to be named.
    const auto edgeAt = [this](int w) {
        auto box = openBox(w, 40);
        return render(*box).getPixelAt(0, 30);
    };
    const auto framed = edgeAt(8);
    const auto unframed = edgeAt(7);
    EXPECT_NE(framed, unframed);
    // Widths 6 and 7 agree, so the difference between 7 and 8 is the frame and not just the change
    // of width.
    EXPECT_EQ(edgeAt(6), unframed);
}

TEST_F(AdvertBox, CloseFadesTheBoxOutAndThenDeletesIt)
{
    advertise({});
    auto box = openBox();
    box->buttonClicked(&box->getCloseButton());
    pump(AdBox::fadeMs / 2);
    EXPECT_NE(box, nullptr) << "still fading";
    ASSERT_TRUE(pumpMessagesUntil([&] { return box == nullptr; }, AdBox::fadeMs + 2000));

    // A box deleted during its fade, as the program's end deletes it, leaves nothing to run later.
    auto early = openBox();
    early->buttonClicked(&early->getCloseButton());
    delete early.getComponent();
    // Waits past the whole fade, so that a callback left behind by the deleted box would run
    // within this test.
    pump(AdBox::fadeMs + 200);
}

TEST_F(AdvertBox, ReviewImage)
{
    advertise({ { "download_link", "https://quorvel.example/get" },
                { "view_link", "https://quorvel.example/read" },
                { "headline", "Vantorel 9.37: new decks" } });
    auto box = openBox(480, 270);
    EXPECT_TRUE(ReviewImages::write(render(*box), "store-ad-box").existsAsFile());
}
