// What a closed window leaves on the main window, read back from the shared X server's screen.
#include "EditorFixture.h"

#include "support/HostWindow.h"
#include "support/MessagePump.h"
#include "support/XScreenDriver.h"
#include "turntable/VantorelProcessor.h"

namespace
{
// The largest difference of a channel between two grabs of one area; 255 when either is missing.
int worstDifference(const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return 255;
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            worst = juce::jmax(worst, std::abs(p.getRed() - q.getRed()), std::abs(p.getGreen() - q.getGreen()),
                               std::abs(p.getBlue() - q.getBlue()));
        }
    return worst;
}

// Whether a grab shows a drawn window rather than the server's black: the pads' outlines and the play button.
bool isDrawn(const juce::Image& image)
{
    if (! image.isValid())
        return false;
    int lit = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getGreen() > 60)
                ++lit;
    return lit > 200;
}

class ScreensOnTheServer : public EditorTest
{
protected:
    void SetUp() override
    {
        if (! PeerMouse::hasDisplay() || ! driver.isAvailable())
            GTEST_SKIP() << (driver.isAvailable() ? juce::String("no display") : driver.getProblem());
        processor.setAsMasterProcessor(true);
        editor.reset(processor.createEditor());
        window = HostWindow::open(*editor, driver, 10000);
        ASSERT_NE(window, nullptr) << "the server did not place the window";
        // The pads' row, short of the play-head notice that blinks at its right: drawn once, then still while
        // nothing plays.
        area = editor->getScreenBounds().withTrimmedTop(60).withHeight(120).withWidth(300);
        ASSERT_TRUE(pumpMessagesUntil([&] { return settled(); }, 15000)) << "the window never came to rest";
    }

    void TearDown() override
    {
        Screen::closeAll();
        juce::PopupMenu::dismissAllActiveMenus();
        if (window != nullptr)
            window->clearContentComponent();
        editor.reset();
        window.reset();
        pump(50);
    }

    // True once the window has drawn the area and two grabs 100 ms apart agree: what it shows now is its
    // resting picture.
    bool settled()
    {
        const auto first = driver.grab(area);
        pump(100);
        resting = driver.grab(area);
        return isDrawn(resting) && worstDifference(first, resting) <= 2;
    }

    // Opens something over the area, checks it shows there, closes it and waits for the area's resting
    // picture to come back without a pointer moving over it.
    void expectRestoredAfter(const juce::String& what, const std::function<void()>& open,
                             const std::function<void()>& close)
    {
        const auto before = resting;
        open();
        EXPECT_TRUE(pumpMessagesUntil([&] { return worstDifference(driver.grab(area), before) > 20; }, 10000))
            << what << " did not show over the area";
        close();
        EXPECT_TRUE(pumpMessagesUntil([&] { return worstDifference(driver.grab(area), before) <= 8; }, 10000))
            << what << " left its picture on the window";
    }

    XScreenDriver driver;
    VantorelProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    juce::Rectangle<int> area;
    juce::Image resting;
};
} // namespace

// Without the pointer passing over it, the main window draws again what a closed window covered.
TEST_F(ScreensOnTheServer, AClosedPoppedOutPanelOverlayOrMenuLeavesThePixelsOfWhatIsUnderThem)
{
    expectRestoredAfter(
        "a popped-out panel",
        [&] {
            auto* panel = new juce::Component();
            panel->setSize(300, 200);
            auto* settings = new SettingsWindow("Popped", panel, 1.0f);
            settings->placeOnDesktop();
            settings->setTopLeftPosition(area.getPosition());
        },
        [] { SettingsWindow::closeAllSettingsWindows(); });

    expectRestoredAfter(
        "an overlay",
        [] {
            auto* panel = new juce::Component();
            panel->setSize(300, 200);
            Screen::show(panel, "Overlay");
        },
        [] { Screen::closeAll(); });

    juce::PopupMenu menu;
    for (const auto* item : { "One item", "Another item", "A third item", "A fourth item" })
        menu.addItem(1, item);
    expectRestoredAfter(
        "a menu",
        [&] {
            menu.showMenuAsync(
                juce::PopupMenu::Options().withTargetScreenArea(area.withSize(1, 1)).withMinimumWidth(200));
        },
        [] { juce::PopupMenu::dismissAllActiveMenus(); });
}
