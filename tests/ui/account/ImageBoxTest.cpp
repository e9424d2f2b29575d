// The picture box: local copies first, one download per address, image files only, cover scaling, the
// loading dots and the dark edges.
#include "AccountFixture.h"

#include "framework/util/SharedHelpers.h"
#include "ui/toolkit/ImageBox.h"

namespace
{
// Painting happens at once, without running the message loop, so the picture shows the state the
// component is in at the moment of the call.
juce::Image paint(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

// A pixel counts when its red and green differences add up to more than 60: 40 and 30 count, 20
// and 30 do not. Blue and alpha are left out, and the second image has to be at least as large as
// the first.
int differingPixels(const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            n += std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) > 60 ? 1 : 0;
        }
    return n;
}

// A GIF of one pixel: decodable, but not a kind the box shows.
juce::MemoryBlock tinyGif()
{
    static const unsigned char bytes[] = { 'G', 'I', 'F', '8', '9',  'a',  1, 0, 1, 0,    0x80, 0, 0,    0xff, 0,
                                           0,   0,   0,   0,   0x21, 0xf9, 4, 1, 0, 0,    0,    0, 0x2c, 0,    0,
                                           0,   0,   1,   0,   1,    0,    0, 2, 2, 0x44, 1,    0, 0x3b };
    return { bytes, sizeof(bytes) };
}
} // namespace

class ImageBoxTest : public AccountTest
{
protected:
    // The box needs a size before it gets a picture, because the display image is scaled to it.
    ImageBoxTest() { box.setSize(100, 100); }

    juce::String address(const juce::String& path) const { return service.getBaseAddress() + path; }

    ImageBox box;
};

TEST_F(ImageBoxTest, DownloadsAnAddressOnceAndPrefersTheLocalCopy)
{
    service.setReply("media/news.png", LoopbackWebService::Reply::bytes(pngOf(juce::Colours::red), "image/png"));
    box.setImageURL(address("media/news.png"));
    // The message loop has not run since the first call, so that download is still open and the
    // repeated address must not start another.
    box.setImageURL(address("media/news.png"));
    ASSERT_TRUE(pumpMessagesUntil([&] { return box.getImage().isValid(); }));
    EXPECT_EQ(box.getImage().getPixelAt(5, 5), juce::Colours::red);
    EXPECT_EQ(service.count("media/news.png"), 1);
    EXPECT_EQ(box.getClient().getNumResponses(), 0); // the finished download was taken

    ImageBox second;
    second.setSize(50, 50);
    // The picture is put where a download of this address would be stored, before the box is given
    // the address. It therefore shows at once, with no wait.
    writeFile(getLocalFileForDownload(juce::URL(address("media/kept.png"))), pngOf(juce::Colours::blue));
    second.setImageURL(address("media/kept.png"));
    EXPECT_EQ(second.getImage().getPixelAt(5, 5), juce::Colours::blue);
    // That nothing is requested cannot be waited for, so the loop runs a while to give an unwanted
    // request time to arrive.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(service.count("media/kept.png"), 0);
}

TEST_F(ImageBoxTest, ShowsNoOtherKindOfDownloadAndLeavesItsAnswerStored)
{
    service.setReply("media/news.gif", LoopbackWebService::Reply::bytes(tinyGif(), "image/gif"));
    box.setImageURL(address("media/news.gif"));
    // The wait is for the client's answer, since no picture will come. An accepted picture's
    // answer is taken from the client, but this one stays and points to the downloaded file.
    ASSERT_TRUE(pumpMessagesUntil([&] { return box.getClient().getNumResponses() > 0; }));
    EXPECT_FALSE(box.getImage().isValid());
    EXPECT_TRUE(box.getClient().getResponses()[0].url.toString(false).startsWith("file"));
}

TEST_F(ImageBoxTest, EmptyAddressClearsAndARelativePathKeepsThePicture)
{
    const auto file = folders.getRoot().getChildFile("local.png");
    writeFile(file, pngOf(juce::Colours::green));
    box.setImageURL(file.getFullPathName());
    ASSERT_TRUE(box.getImage().isValid());
    // This is neither a full path nor a web address, so the box has nothing to load and goes on
    // showing the green picture.
    box.setImageURL("pictures/other.png");
    EXPECT_EQ(box.getImage().getPixelAt(1, 1), juce::Colours::green);
    box.setImageURL({});
    EXPECT_FALSE(box.getImage().isValid());
    EXPECT_FALSE(box.getDisplayImage().isValid());
}

TEST_F(ImageBoxTest, CoversTheBoxWithTheShorterSide)
{
    const auto file = folders.getRoot().getChildFile("wide.png");
    // The height needs a factor of 100/80, or 1.25, which makes the picture 500 by 100. Fitting
    // the width instead would give 100 by 20 and leave most of the box bare.
    writeFile(file, pngOf(juce::Colours::white, 400, 80));
    box.setImageFile(file);
    EXPECT_EQ(box.getDisplayImage().getBounds(), juce::Rectangle<int>(0, 0, 500, 100));

    box.setSize(0, 100);
    EXPECT_FALSE(box.getDisplayImage().isValid());
    box.setSize(100, 100);

    // A white picture makes the shading measurable: its corner stays bright without dark edges and
    // must be clearly darker than the centre with them.
    const auto plain = paint(box);
    box.darkEdges = true;
    const auto shaded = paint(box);
    EXPECT_LT(shaded.getPixelAt(1, 1).getBrightness(), shaded.getPixelAt(50, 50).getBrightness() - 0.2f);
    EXPECT_GT(plain.getPixelAt(1, 1).getBrightness(), 0.8f);
}

TEST_F(ImageBoxTest, PaintsTheLoadingDotsOnlyWhileItsClientWorks)
{
    // A full path to a file that does not exist starts no download, so this gives an empty, idle
    // box as the picture to compare with.
    box.setImageURL(folders.getRoot().getChildFile("missing.png").getFullPathName());
    ASSERT_FALSE(box.getImage().isValid());
    const auto idle = paint(box);

    // The held answer keeps the client's thread busy until it is released, so the box can be
    // painted in the middle of a call. The kind of call does not matter.
    service.setReply("registration/get_user_info/", LoopbackWebService::Reply::held(5000));
    box.getClient().getUserInfo(3, false);
    ASSERT_TRUE(pumpMessagesUntil([&] { return box.getClient().isThreadRunning(); }));
    const auto working = paint(box);
    service.releaseHeld();
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! box.getClient().isThreadRunning(); }));

    EXPECT_GT(differingPixels(idle, working), 5);
    // Once the thread has ended, a new painting has to match the idle one, so no dots are left
    // behind.
    EXPECT_EQ(differingPixels(idle, paint(box)), 0);
    // The dots sit in the upper two thirds.
    EXPECT_EQ(differingPixels(idle.getClippedImage({ 0, 67, 100, 33 }), working.getClippedImage({ 0, 67, 100, 33 })),
              0);
}
