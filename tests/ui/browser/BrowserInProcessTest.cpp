// The browser as the real editor opens it: "browse presets", a search, and what the columns then show.
#include "BrowserFixture.h"
#include "support/PeerMouse.h"
#include "support/ReviewImages.h"
#include "sampler/player/SamplePlayer.h"
#include "turntable/VantorelProcessor.h"
#include "ui/browser/PresetBrowserLayout.h"
#include "ui/browser/SearchColsPackColumn.h"
#include "ui/browser/SearchColsPresetColumn.h"
#include "ui/editor/Screen.h"
#include "ui/toolkit/SettingsWindow.h"

namespace
{
// The fill of P's picture; the pixel check at the end of the first test works out its expected
// colour from it.
const juce::Colour pColour { 0xffc83c3c };

// Encodes a flat 200 x 200 picture in memory. With one colour throughout, scaling the picture does
// not change the colour sampled later.
juce::MemoryBlock pngOf(juce::Colour colour)
{
    // The false leaves the pixels uninitialised, which works only because the next statement fills
    // the whole area.
    juce::Image image(juce::Image::RGB, 200, 200, false);
    image.clear(image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return out.getMemoryBlock();
}

// Searches depth first: a child is tested before its own descendants, and the first match in child
// order wins. The parent itself is not tested, and nullptr means no match.
juce::Component* findNamed(juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getName() == name)
            return child;
        if (auto* found = findNamed(*child, name))
            return found;
    }
    return nullptr;
}

// Walks the top-level desktop components for a Screen whose content is a SettingsWindow with this
// title. The pointer is not owned, so the test looks the window up afresh for each use.
SettingsWindow* openWindow(const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* screen = dynamic_cast<Screen*>(desktop.getComponent(i)))
            if (auto* window = dynamic_cast<SettingsWindow*>(screen->getContent());
                window && window->getTitle() == title)
                return window;
    return nullptr;
}
} // namespace

class BrowserInProcess : public BrowserTest
{
protected:
    // Installs the answers for presets, packs and P's picture. The test calls it before the
    // processor exists, so even the earliest request finds them in place.
    void answerKick()
    {
        service.setResponder("presets/get_presets/", [](const LoopbackWebService::Request& r) {
            // Another search text gets an empty object, so the twelve rows expected later come
            // from the "kick" query.
            if (r.field("search") != "kick")
                return LoopbackWebService::Reply::json("{}");
            juce::StringArray presets;
            // Ids run from 101 to 112, and the packs split the list in half: i = 7 gives id 107,
            // "Kick 7", pack "Q".
            for (int i = 1; i <= 12; ++i)
                presets.add(R"({"id":)" + juce::String(100 + i) + R"(,"name":"Kick )" + juce::String(i)
                            + R"(","pack":")" + (i <= 6 ? "P" : "Q") + R"("})");
            return LoopbackWebService::Reply::json(R"({"presets":[)" + presets.joinIntoString(",")
                                                   + R"(],"pagination":{"page":1,"pages":1}})");
        });
        // Only P has an image_link, which leads back to this same service, so P is the card whose
        // picture can be checked.
        service.setReply("presets/search_packs/",
                         LoopbackWebService::Reply::json(R"({"packs":[{"id":3,"name":"P","image_link":")"
                                                         + service.endpoint("img/p.png").toString(false)
                                                         + R"("},{"id":4,"name":"Q"}]})"));
        service.setReply("img/p.png", LoopbackWebService::Reply::bytes(pngOf(pColour), "image/png"));
    }
};

TEST_F(BrowserInProcess, TheEditorsBrowseButtonOpensTheBrowserAndASearchFillsItsColumns)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    answerKick();
    VantorelProcessor processor;
    // Declared after the processor and so destroyed before it; a JUCE editor must not outlive its
    // processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto* browse = dynamic_cast<juce::Button*>(findNamed(*editor, "browse presets"));
    ASSERT_NE(browse, nullptr);
    // triggerClick() only posts a message, so the window cannot be there yet and has to be awaited
    // by pumping.
    browse->triggerClick();
    ASSERT_TRUE(pumpMessagesUntil([] { return openWindow("Vantorel Presets") != nullptr; }, 30000));
    EXPECT_NE(dynamic_cast<PresetBrowserLayout*>(openWindow("Vantorel Presets")->getContent()), nullptr);
    // The overlay is a temporary window that another program's window on a shared display may close, so
    // the search runs in a browser of the test's own for the same processor.
    Screen::closeAll();
    pump(50);
    auto browser = std::make_unique<PresetBrowserLayout>(&processor);
    auto& panel = browser->getSearchLayout();
    auto& cards = panel.getColumns().getPackColumn();
    auto& rows = panel.getColumns().getPresetColumn();

    // The first pack card to arrive takes the focus: "All" when the presets' answer is parsed first, "P" when
    // the packs' answer is. Either order is right, so the check looks at "All", which holds every result.
    const auto focusAll = [&] {
        // The test on `focused` keeps the repeated polling from setting the focus again when "All"
        // already has it.
        for (int i = 0; i < cards.getNumCards(); ++i)
            if (auto* card = cards.getCard(i); card != nullptr && card->getName() == "All" && ! card->focused)
                cards.setFocusedPack(card->packNode);
    };
    // sendNotification makes the box report the new text to its listeners, as typing would; a
    // silent change would start no search.
    panel.getSearchBox().setText("kick", juce::sendNotification);
    ASSERT_TRUE(pumpMessagesUntil(
        [&] {
            // Either answer may land between two polls, so focus and columns are brought up to
            // date each time. Twelve rows need "All" in focus, since P or Q alone holds six.
            focusAll();
            panel.getColumns().refreshUI();
            return rows.getNumRows() == 12 && cards.getNumCards() == 3;
        },
        30000));
    juce::StringArray rowNames, cardNames;
    for (int i = 0; i < rows.getNumRows(); ++i)
        rowNames.add(rows.getRow(i)->getName());
    for (int i = 0; i < cards.getNumCards(); ++i)
        cardNames.add(cards.getCard(i)->getName());
    juce::StringArray expected;
    // Rows are compared in order: "Kick 10" must follow "Kick 9", where a plain text sort would
    // put it right after "Kick 1".
    for (int i = 1; i <= 12; ++i)
        expected.add("Kick " + juce::String(i));
    EXPECT_EQ(rowNames, expected);
    // The order of the cards is left open here, so their names are sorted before the comparison.
    cardNames.sort(false);
    EXPECT_EQ(cardNames, (juce::StringArray { "All", "P", "Q" }));

    // Later answers may rebuild the cards, so P's card is looked up afresh after every pump.
    const auto cardP = [&]() -> SearchCols::PackColumn::PackItem* {
        for (int i = 0; i < cards.getNumCards(); ++i)
            if (auto* card = cards.getCard(i); card != nullptr && card->getName() == "P")
                return card;
        return nullptr;
    };
    ASSERT_TRUE(pumpMessagesUntil([&] { return cardP() != nullptr && cardP()->image.isValid(); }, 30000));
    // A focused card shows its picture at 0.9.
    cards.setFocusedPack(cardP()->packNode);
    ASSERT_TRUE(pumpMessagesUntil([&] { return cardP() != nullptr && cardP()->focused; }, 30000));
    pump(600);
    // Fetched only after the last pump, because pumping may replace the card; no messages run
    // between here and the painting.
    auto* p = cardP();
    ASSERT_NE(p, nullptr);
    juce::Image image(juce::Image::ARGB, p->getWidth(), p->getHeight(), true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        // The true ignores the component's own alpha level, so the pixel depends on what the card
        // paints over the black backdrop.
        p->paintEntireComponent(g, true);
    }
    const auto shown = image.getPixelAt(p->getWidth() / 4, p->getHeight() / 4);
    // Over black, alpha scales each channel: red 200 becomes about 180, green and blue 60 become
    // about 54. A picture drawn at full strength would miss red by 20, beyond the tolerance of 12.
    const auto want = juce::Colours::black.overlaidWith(pColour.withAlpha(0.9f));
    EXPECT_NEAR(shown.getRed(), want.getRed(), 12);
    EXPECT_NEAR(shown.getGreen(), want.getGreen(), 12);
    EXPECT_NEAR(shown.getBlue(), want.getBlue(), 12);

    // release() empties `browser`, so the test does not delete the layout that the window has been
    // handed.
    SettingsWindow window("Vantorel Presets", browser.release(), 1.0f);
    ReviewImages::writeComponent(window, "Browser_VantorelPresets");
}

TEST_F(BrowserInProcess, ReviewImagesOfTheAudioBrowserAndTheOfflineBox)
{
    // Declared outside the inner block so that it outlives the window and the browser that point
    // to it.
    SamplePlayer sampler;
    {
        SettingsWindow window("Browse Audio", new PresetBrowserLayout(&sampler), 1.0f);
        pump(300);
        ReviewImages::writeComponent(window, "Browser_BrowseAudio");
    }
    auto& panel = openLayout();
    // Waits for any running search to end, so the picture does not catch the panel halfway through
    // one.
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! panel.isSearching(); }, 30000));
    // The flag lives in the plugin's shared data, so it is set back as soon as the picture is
    // written.
    plugin.getSharedData().online = false;
    ReviewImages::writeComponent(panel, "Browser_Offline");
    plugin.getSharedData().online = true;
}
