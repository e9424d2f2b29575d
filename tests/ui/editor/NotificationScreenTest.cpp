/*
 * Drives a notification veil by hand against a plug-in whose busy state the tests switch, and
 * checks when it shows, which text it gives and what it paints. The fixture's tick() calls the
 * veil's timer callback directly, so the steps between readings are the test's own. Uploads and
 * downloads go through a loopback web service and are awaited by pumping messages, because the
 * client's state changes while the test runs.
 */
#include "framework/plugin/TestPlugin.h"
#include "support/LoopbackWebService.h"
#include "support/ReviewImages.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/editor/NotificationScreen.h"
#include "ui/lookandfeel/LookAndFeelFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Reply = LoopbackWebService::Reply;

// A plug-in object whose loading and saving the test switches.
struct BusyPlugin : TestPlugin
{
    bool isLoading() override { return loading; }
    bool isSaving() override { return saving; }
    bool loading = false, saving = false;
};

juce::Image paintOf(juce::Component& c)
{
    // The image starts out cleared, so a component that draws nothing leaves it wholly
    // transparent.
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

// Adds up the differences of the three colour channels and ignores alpha: 2 off in each still
// passes (6), 3 off in each does not (9).
bool near(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen())
               + std::abs(a.getBlue() - b.getBlue())
           <= 6;
}

using LookAndFeelFixture::isBlank;
} // namespace

class NotificationScreenTest : public ::testing::Test
{
protected:
    NotificationScreenTest()
    {
        frame.setSize(600, 400);
        // Added without being made visible, so a veil that shows later was shown by a tick.
        frame.addChildComponent(veil);
    }

    ~NotificationScreenTest() override
    {
        // A reply still held back would keep its download going, so it is let go before the wait
        // for the client to fall idle.
        service.releaseHeld();
        // One test deletes the plug-in itself, which leaves no client to wait for.
        if (plugin == nullptr)
            return;
        auto& client = plugin->getWebClient();
        pumpMessagesUntil([&client] { return ! client.isThreadRunning() && ! client.isDownloading({}); });
    }

    void tick() { veil.timerCallback(); }

    TemporaryMakerFolders folders;
    LoopbackWebService service;
    std::unique_ptr<BusyPlugin> plugin = std::make_unique<BusyPlugin>();
    juce::Component frame;
    // Declared last because it takes the plug-in's pointer and is a child of the frame; members go
    // in reverse order, so the veil is destroyed before both.
    NotificationScreen veil { plugin.get() };
};

TEST_F(NotificationScreenTest, AStatusShowsItsTextWithCyclingDotsAboveAHalfFullBar)
{
    bool self = true, children = true;
    veil.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
    EXPECT_TRUE(veil.isAlwaysOnTop());

    tick();
    EXPECT_FALSE(veil.isVisible()) << "nothing to do";

    plugin->setStatus("Busy", 50.0f);
    juce::StringArray texts;
    for (int i = 0; i < 5; ++i)
    {
        tick();
        EXPECT_TRUE(veil.isVisible());
        texts.add(veil.getText());
    }
    // The dots cycle through four steps, so a fifth reading is needed to see the first one return.
    EXPECT_EQ(texts, juce::StringArray({ " Busy ..", " Busy ...", " Busy ....", " Busy .", " Busy .." }));

    paintOf(veil); // it takes its parent's size when it paints
    ASSERT_EQ(veil.getBounds(), frame.getLocalBounds()) << "the veil covers its parent";
    const auto image = paintOf(veil);
    ReviewImages::write(image, "busy-veil");

    // The box is 210 x 90 about the centre: x0 = 195. The text's pixels lie in its row, 25 above the centre.
    const auto panel = image.getPixelAt(200, 200);
    int top = 1000, bottom = -1;
    // The scan stops at y = 211, short of the bar, which starts at 200 + 17 = 217 and so cannot be
    // taken for text.
    for (int y = 160; y < 212; ++y)
        for (int x = 220; x < 380; ++x)
            if (image.getPixelAt(x, y) != panel)
            {
                top = juce::jmin(top, y);
                bottom = juce::jmax(bottom, y);
            }
    EXPECT_GE(top, 175);
    EXPECT_LT(bottom, 195);

    // The bar: (x0 + 14, H/2 + 17), (boxW - 28) * 50 % = 91 wide, midway between text and accent.
    const auto barColour =
        veil.findColour(StyleSheet::textColorId).interpolatedWith(veil.findColour(StyleSheet::accentColorId), 0.5f);
    // The bar runs from 195 + 14 = 209 for 91 pixels, so x = 299 is its last column and 302 shows
    // the ground just beyond it.
    const auto behindBar = image.getPixelAt(302, 223);
    // Blending over the ground gives the expected pixel even when the bar's colour is translucent.
    const auto shownBar = behindBar.overlaidWith(barColour);
    for (const int x : { 210, 250, 299 })
        EXPECT_TRUE(near(image.getPixelAt(x, 223), shownBar)) << x;
    // If the ground already looked like the bar, the three checks above would prove nothing.
    EXPECT_FALSE(near(behindBar, shownBar));

    // Without progress the text sits 15 pixels lower and no bar is drawn.
    plugin->setStatus("Busy", 0.0f);
    const auto plain = paintOf(veil);
    int plainTop = 1000;
    for (int y = 160; y < 230; ++y)
        for (int x = 220; x < 380; ++x)
            if (plain.getPixelAt(x, y) != panel)
                plainTop = juce::jmin(plainTop, y);
    // The text row moves from 175 to 175 + 15 = 190.
    EXPECT_GE(plainTop, 190);
    EXPECT_FALSE(near(plain.getPixelAt(250, 223), shownBar));
}

TEST_F(NotificationScreenTest, SavingAndUploadingNameThemselvesWhileLoadsAndDownloadsVeilNothing)
{
    plugin->saving = true;
    EXPECT_TRUE(veil.getText().startsWith(" Saving ."));
    tick();
    EXPECT_FALSE(veil.isVisible()) << "saving alone does not show the veil";
    plugin->saving = false;

    plugin->loading = true;
    tick();
    EXPECT_TRUE(veil.isVisible());
    EXPECT_TRUE(isBlank(paintOf(veil)));
    plugin->loading = false;

    auto& client = plugin->getWebClient();
    auto slow = Reply::json("{}");
    // The delay keeps the upload in flight long enough to be seen by the pump and for the text to
    // be read meanwhile.
    slow.delayMs = 1500;
    service.setReply("presets/upload_preset/", slow);
    client.addRequest(service.endpoint("presets/upload_preset/").withParameter("name", "Up"),
                      API_Adaptor::RequestType::upload, {});
    ASSERT_TRUE(pumpMessagesUntil([&client] { return client.isUploading(); }));
    plugin->setStatus("Ignored", 0.0f); // the upload comes first
    EXPECT_TRUE(veil.getText().startsWith(" Uploading ."));
    // The status set during the upload is kept, so it appears once the upload ends.
    ASSERT_TRUE(pumpMessagesUntil([&client] { return ! client.isUploading(); }));
    EXPECT_TRUE(veil.getText().startsWith(" Ignored ."));

    service.setReply("API/Media/held.bin", Reply::held(5000));
    client.download(service.endpoint("API/Media/held.bin"));
    ASSERT_TRUE(pumpMessagesUntil([&client] { return client.isDownloading({}); }));
    plugin->setStatus({}, 0.0f);
    // Hidden by hand so that the tick, with the download as the only cause left, has to show the
    // veil again.
    veil.setVisible(false);
    tick();
    EXPECT_TRUE(veil.isVisible());
    EXPECT_EQ(veil.getText(), "");
    EXPECT_TRUE(isBlank(paintOf(veil)));
}

TEST_F(NotificationScreenTest, StopsDrawingAndChangingOnceItsPluginIsGone)
{
    plugin->setStatus("Busy", 10.0f);
    tick();
    ASSERT_TRUE(veil.isVisible());
    plugin.reset();
    // Without its plug-in a tick leaves the visibility as it stood; the text and the painting come
    // back empty instead.
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_TRUE(veil.isVisible());
    EXPECT_EQ(veil.getText(), "");
    EXPECT_TRUE(isBlank(paintOf(veil)));
}
