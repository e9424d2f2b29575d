/*
 * Opens the dimmed overlay around panels that count their living instances, and checks its look,
 * the ways it closes and who deletes the panel. The overlay takes its panel with it when it goes,
 * except for a panel that has left for the desktop. Closing is checked after pumping messages, and
 * the teardown requires that no panel or overlay is left, so a leak fails the test that caused it.
 */
#include <gtest/gtest.h>

#include "support/CountedPanel.h"
#include "support/PeerMouse.h"
#include "support/ReviewImages.h"
#include "ui/editor/Screen.h"
#include "ui/toolkit/SettingsWindow.h"

namespace
{
class ScreenFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! PeerMouse::hasDisplay())
            GTEST_SKIP() << "no display";
        // The counter is shared by all panels, so it starts afresh for each test.
        CountedPanel::alive = 0;
        // The panels stay in their overlay: the bare X server would otherwise pop them out on the first tick.
        previousTest = SettingsWindow::setForegroundTest([] { return true; });
    }

    void TearDown() override
    {
        // Also closes the window that a test left floating on the desktop; the pump then lets
        // pending messages run before the counts are read.
        SettingsWindow::closeAllSettingsWindows();
        PeerMouse::pump(20);
        SettingsWindow::setForegroundTest(previousTest);
        EXPECT_EQ(CountedPanel::alive, 0);
        EXPECT_EQ(Screen::getNumOpen(), 0);
    }

    // Returns the first overlay among the desktop's top-level components, or null when none is
    // open.
    static Screen* onlyScreen()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* s = dynamic_cast<Screen*>(desktop.getComponent(i)))
                return s;
        return nullptr;
    }

    SettingsWindow::ForegroundTest previousTest;
};

juce::Rectangle<int> userArea() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea; }
} // namespace

TEST_F(ScreenFixture, DimsTheUserAreaAndCentresItsPanel)
{
    auto* panel = new CountedPanel(0, 0);
    auto* screen = new Screen(panel, {});
    EXPECT_EQ(screen->getName(), "Screen");
    EXPECT_TRUE(screen->isOnDesktop());
    EXPECT_EQ(screen->getBounds(), userArea());
    // A panel that arrives without a size is given 300 x 450.
    EXPECT_EQ(panel->getWidth(), 300);
    EXPECT_EQ(panel->getHeight(), 450);
    EXPECT_EQ(panel->getBounds().getCentre(), screen->getLocalBounds().getCentre());

    const auto image = screen->createComponentSnapshot({ 0, 0, 40, 40 });
    const auto dim = image.getPixelAt(5, 5);
    // 0xB3 is 179 of 255, about 70 % opaque black; one step of rounding is allowed.
    EXPECT_NEAR(dim.getAlpha(), 0xB3, 1);
    EXPECT_EQ(dim.getRed(), 0);
    delete screen;
    EXPECT_EQ(CountedPanel::alive, 0);
}

TEST_F(ScreenFixture, AClickOnTheDimAreaDeletesOverlayAndPanel)
{
    auto* screen = new Screen(new CountedPanel(200, 100), {});
    // This corner lies outside the small centred panel, so the press lands on the dim area.
    PeerMouse::click(*screen, { 5, 5 });
    PeerMouse::pump(50);
    EXPECT_EQ(Screen::getNumOpen(), 0);
    EXPECT_EQ(CountedPanel::alive, 0);
}

TEST_F(ScreenFixture, ThePanelHiddenDeletedOrLeavingClosesTheOverlayOnce)
{
    int closes = 0;
    const auto counting = [&closes](juce::Component*) { ++closes; };

    auto* hidden = new CountedPanel(200, 100);
    new Screen(hidden, counting);
    hidden->setVisible(false);
    // Shown again before any message runs: the hiding still closes the overlay, and the callback
    // counts it once.
    hidden->setVisible(true);
    PeerMouse::pump(50);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(CountedPanel::alive, 0);

    auto* deleted = new CountedPanel(200, 100);
    new Screen(deleted, counting);
    // Here the panel goes first, and the overlay must follow without deleting it a second time.
    delete deleted;
    PeerMouse::pump(50);
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(Screen::getNumOpen(), 0);

    // A panel popped out onto the desktop lives on without its overlay.
    auto* window = new SettingsWindow("Floating", new CountedPanel(200, 100), 1.25f);
    new Screen(window, counting);
    window->placeOnDesktop();
    PeerMouse::pump(50);
    EXPECT_EQ(closes, 3);
    EXPECT_EQ(Screen::getNumOpen(), 0);
    EXPECT_TRUE(window->isOnDesktop());
    // The overlay is gone but the panel lives on inside its window, which the teardown closes.
    EXPECT_EQ(CountedPanel::alive, 1);
}

TEST_F(ScreenFixture, ShowOpensATitledPanelThatStaysCentred)
{
    auto* panel = new CountedPanel(400, 300);
    Screen::show(panel, "Title");
    auto* screen = onlyScreen();
    ASSERT_NE(screen, nullptr);
    auto* window = dynamic_cast<SettingsWindow*>(screen->getContent());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getTitle(), "Title");
    EXPECT_FLOAT_EQ(window->getScale(), 1.25f * juce::Desktop::getInstance().getGlobalScaleFactor());
    EXPECT_EQ(window->getContent(), panel);

    // Resizing the open panel must leave its window centred, to within 3 pixels.
    panel->setSize(240, 120);
    EXPECT_LE(window->getBounds().getCentre().getDistanceFrom(screen->getLocalBounds().getCentre()), 3);
    ReviewImages::write(screen->createComponentSnapshot(window->getBounds().expanded(40)), "screen-settings-window");
    delete screen;
}
