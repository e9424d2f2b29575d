// The account screen's sections and the news tiles, against the stand-in service.
#include "AccountFixture.h"

#include "online/LibraryManager.h"
#include "support/ReviewImages.h"
#include "ui/account/AccountUI.h"
#include "ui/account/NewsList.h"
#include "ui/account/UpdatePanel.h"
#include "ui/account/UserProfileLayout.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
// Nothing is filled in behind the component, so a pixel keeps the alpha it was painted with and a
// half-transparent fill can be checked as such.
juce::Image snapshot(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

// A press straight to the component; the change it announces is delivered before this returns.
void pressAt(juce::Component& c, juce::Point<int> at)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(),
                             juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c, now,
                             at.toFloat(), now, 1, false);
    // The handler is called directly, so no window is needed. There is no matching release: the
    // component has to react to the press itself. The short run of the message loop then delivers
    // what was posted.
    c.mouseDown(e);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

// Each channel, alpha included, may differ by up to 3 of 255, which absorbs the rounding of
// half-transparent colours: 127 matches 130 but not 131.
bool near(juce::Colour a, juce::Colour b)
{
    const auto close = [](juce::uint8 x, juce::uint8 y) { return std::abs(int(x) - int(y)) <= 3; };
    return close(a.getRed(), b.getRed()) && close(a.getGreen(), b.getGreen()) && close(a.getBlue(), b.getBlue())
           && close(a.getAlpha(), b.getAlpha());
}

// Builds a JSON array of numbered entries; a count of 0 gives "[]". The extra text is pasted in
// after the body value, inside each object, so it has to bring its own leading comma.
juce::String newsAnswer(int entries, const juce::String& extra = {})
{
    juce::StringArray items;
    for (int i = 0; i < entries; ++i)
        items.add(R"({"headline":"News )" + juce::String(i) + R"(","body":"Something new")" + extra + "}");
    return "[" + items.joinIntoString(",") + "]";
}
} // namespace

class AccountScreen : public AccountTest
{
protected:
    // The clock is static and would outlast the test, so it is put back to an empty one after
    // each.
    ~AccountScreen() override { UpdatePanel::setClock({}); }
};

TEST_F(AccountScreen, SelectorChoosesThePageAndTheViewSizesOrCentresIt)
{
    auto slowNews = LoopbackWebService::Reply::json(newsAnswer(3));
    // The delay is far longer than the 20 ms a press runs the message loop, so the checks right
    // after the selection see the list while it is still empty. The reply is registered before the
    // screen exists, so no request can come ahead of it.
    slowNews.delayMs = 300;
    service.setReply("marketing/get_news/", slowNews);
    AccountUI account(nullptr);
    EXPECT_EQ(account.getBounds(), juce::Rectangle<int>(0, 0, 640, 422));
    EXPECT_EQ(account.getSelector().getBounds(), juce::Rectangle<int>(20, 50, 200, 352));
    EXPECT_EQ(account.getView().getBounds(), juce::Rectangle<int>(250, 40, 380, 372));
    EXPECT_EQ(account.getShownPage(), &account.getProfilePage());
    ReviewImages::writeComponent(account, "account-section-my-account");

    // Heights 10, 150 and 300 fall in the first, second and third entries of the selector; the x
    // position just has to lie inside it.
    pressAt(account.getSelector(), { 100, 150 });
    EXPECT_EQ(account.getSelector().getSelected(), 1);
    auto& news = account.getNewsPage();
    EXPECT_EQ(account.getShownPage(), &news);
    EXPECT_TRUE(account.getView().isParentOf(&news));
    EXPECT_TRUE(news.isVisible());
    EXPECT_FALSE(account.getProfilePage().isVisible());
    EXPECT_FALSE(account.getUpdatesPage().isVisible());
    EXPECT_EQ(news.getNumItems(), 0) << "the answer has not arrived yet";
    EXPECT_EQ(news.getBounds(), juce::Rectangle<int>(0, 0, 380, 372)) << "a page without size takes the view's";

    const auto selector = snapshot(account.getSelector());
    // Two samples in the selected row: near the right edge the half-transparent fill behind the
    // entry, and at x 8 the solid accent mark on the left.
    EXPECT_TRUE(near(selector.getPixelAt(190, 150),
                     StyleSheet::paletteColour(account.getSelector(), StyleSheet::raisedColorId, {}).withAlpha(0.5f)));
    EXPECT_TRUE(near(selector.getPixelAt(8, 150),
                     StyleSheet::paletteColour(account.getSelector(), StyleSheet::accentColorId, {})));

    // The page stays selected while the answer comes in, so the tiles have to appear in a list
    // that is already on show.
    ASSERT_TRUE(pumpMessagesUntil([&news] { return news.getNumItems() == 3; })) << "tiles come without a new selection";
    ReviewImages::writeComponent(account, "account-section-news");

    pressAt(account.getSelector(), { 100, 300 });
    EXPECT_EQ(account.getShownPage(), &account.getUpdatesPage());
    ReviewImages::writeComponent(account, "account-section-updates");

    // A page smaller than the view is centred in it.
    pressAt(account.getSelector(), { 100, 10 });
    auto& profile = account.getProfilePage();
    profile.setSize(200, UserProfileLayout::minimumHeight);
    // Running the layout again places the resized page. With 200 of the view's 380 pixels in use,
    // 90 remain on either side, and the height is split in the same way.
    account.resized();
    EXPECT_EQ(profile.getBounds(), juce::Rectangle<int>(90, (372 - UserProfileLayout::minimumHeight) / 2, 200,
                                                        UserProfileLayout::minimumHeight));
}

TEST_F(AccountScreen, TenNewsEntriesTileTheListAndGrowIt)
{
    service.setReply("marketing/get_news/", LoopbackWebService::Reply::json(newsAnswer(10)));
    NewsList list;
    list.setSize(500, 100);
    // The answer arrives through the message loop, so the tiles do not exist until it has run.
    ASSERT_TRUE(pumpMessagesUntil([&list] { return list.getNumItems() == 10; }));
    const auto requests = service.getRequests("marketing/get_news/");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].field("OS"), "OSX");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(list.getItem(i)->getBounds(), juce::Rectangle<int>(2, 2 + 200 * i, 486, 198)) << i;
    // Tiles are 198 high with a gap of 2, so they repeat every 200 pixels. Ten steps make 2000,
    // and 4 more give the final height, whatever height the list was given before.
    EXPECT_EQ(list.getHeight(), 2004);
    EXPECT_FALSE(list.getItem(0)->getActionButton().isVisible()) << "no action, no button";
    ReviewImages::writeComponent(list, "account-news-ten-tiles");

    // A tile 300 high starts its headline right of its 284-pixel picture.
    NewsList::NewsItem tile(juce::ValueTree("item").setProperty("headline", "WWWWWW", nullptr));
    tile.setSize(900, 300);
    const auto image = snapshot(tile);
    // The sample at x 300 lies between the picture's end at 284 and the earliest allowed text at
    // 308, so it gives the plain background to compare with.
    const auto ground = image.getPixelAt(300, 50);
    int firstInk = -1;
    // Columns are searched from left to right, and both loops stop at the first pixel unlike the
    // background, so the result is the left edge of the text. If nothing is drawn it stays -1 and
    // the lower limit fails. The range up to 315 leaves room for the blank space in front of the
    // first letter.
    for (int x = 296; x < 600 && firstInk < 0; ++x)
        for (int y = 10; y < 90 && firstInk < 0; ++y)
            if (! near(image.getPixelAt(x, y), ground))
                firstInk = x;
    EXPECT_GE(firstInk, 308);
    EXPECT_LT(firstInk, 316);
}

TEST_F(AccountScreen, NewsActionsInstallArchivesAndOpenOnlyWebAddresses)
{
    juce::ZipFile::Builder builder;
    const juce::String text { "archived" };
    // The builder takes ownership of the stream, and the stream keeps its own copy of the text.
    // The entry's leading "Presets" folder stands for the preset folder itself, so the file is
    // expected directly under it in "Test Plugin/News Pack".
    builder.addEntry(new juce::MemoryInputStream(text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 9,
                     "Presets/Test Plugin/News Pack/Kept.fx", juce::Time::getCurrentTime());
    juce::MemoryOutputStream archive;
    ASSERT_TRUE(builder.writeToStream(archive, nullptr));
    service.setReply("files/News.zip", LoopbackWebService::Reply::bytes(archive.getMemoryBlock()));

    // The tile needs a non-empty action for its button to show. It is handed back by pointer
    // because components cannot be copied.
    const auto tileFor = [](const juce::String& address) {
        juce::ValueTree entry("item");
        entry.setProperty("action", "Go", nullptr).setProperty("action_url", address, nullptr);
        auto tile = std::make_unique<NewsList::NewsItem>(entry);
        tile->setSize(500, 198);
        return tile;
    };

    // All three tiles show their button, but just the web address may reach the browser. The
    // presses for the other two have to end without a launch.
    for (const auto* address : { "https://x.test/a", "file:///bin/sh", "javascript:x" })
    {
        auto tile = tileFor(address);
        EXPECT_TRUE(tile->getActionButton().isVisible());
        tile->getActionButton().triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(true), "https://x.test/a");

    auto packTile = tileFor(service.getBaseAddress() + "files/News.zip");
    packTile->getActionButton().triggerClick();
    // The message window marks the end of the download and unpacking, so the file is looked for
    // after it. The longer limit leaves time for both.
    ASSERT_TRUE(pumpMessagesUntil([this] { return windows.getMessages().contains("New Presets Installed"); }, 10000));
    EXPECT_TRUE(presetDir().getChildFile("Test Plugin/News Pack/Kept.fx").existsAsFile());
    EXPECT_EQ(opened.size(), 1) << "an archive is never handed to the browser";
    EXPECT_EQ(service.count("files/News.zip"), 1);
}
