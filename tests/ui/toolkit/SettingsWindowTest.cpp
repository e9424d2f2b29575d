/*
 * Checks how a settings window lays itself out, pops out of its host onto the desktop, and is
 * deleted together with its content. The fixture embeds a window in a host component, replaces the
 * foreground test with a flag, and uses the count of live panels to detect leaks. Mouse presses go
 * through PeerMouse and pending messages are pumped by hand, so the tests that need real windows
 * skip themselves when there is no display.
 */
#include <gtest/gtest.h>

#include "support/CountedPanel.h"
#include "support/MessagePump.h"
#include "support/PeerMouse.h"
#include "ui/editor/Screen.h"
#include "ui/toolkit/SettingsWindow.h"

#include <memory>

// JUCE's factory function for the plug-in; the caller owns the processor it returns.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// A desktop window holding one embedded panel, with a foreground test chosen by the test.
class SettingsWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CountedPanel::alive = 0;
        // The lambda reads the flag at each call, so a test can change it at any time. It captures
        // the fixture, so TearDown has to put the previous test back before the fixture is
        // destroyed.
        previousTest = SettingsWindow::setForegroundTest([this] { return foreground; });
    }

    void TearDown() override
    {
        // A window that has already been deleted reads as null here, and deleting null does
        // nothing. The next call catches floating windows and overlays that a test opened without
        // storing them in the fixture, and only then is the panel count checked.
        delete window.getComponent();
        SettingsWindow::closeAllSettingsWindows();
        PeerMouse::pump(20);
        SettingsWindow::setForegroundTest(previousTest);
        EXPECT_EQ(CountedPanel::alive, 0);
    }

    // A host window on the desktop with a new panel embedded in it.
    SettingsWindow* embed(int width = 400, int height = 300)
    {
        // A second call replaces the host, and the safe pointer then forgets the earlier window.
        // That window must therefore be gone by then, or TearDown could no longer delete it
        // through the pointer.
        host = std::make_unique<juce::Component>();
        host->setBounds(100, 100, 900, 700);
        window = new SettingsWindow("Panel", new CountedPanel(width, height), 1.25f);
        host->addAndMakeVisible(window);
        window->setTopLeftPosition(50, 50);
        // Puts the host on the desktop so that it has a native peer, which the embedded window
        // needs to receive mouse input.
        host->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        host->setVisible(true);
        return window;
    }

    bool foreground = true;
    SettingsWindow::ForegroundTest previousTest;
    std::unique_ptr<juce::Component> host;
    // Does not own the window, but turns null when the window is deleted, so tests can ask whether
    // it still exists.
    juce::Component::SafePointer<SettingsWindow> window;
};

bool popOut(SettingsWindow& w) { return w.isOnDesktop() && SettingsWindow::getFloatingWindows().contains(&w); }
} // namespace

TEST_F(SettingsWindowFixture, ScalesItsContentAndLaysOutItsFrameAndButtons)
{
    // The expected bounds are exact pixels, which hold only at a desktop scale of 1.
    if (juce::Desktop::getInstance().getGlobalScaleFactor() != 1.0f)
        GTEST_SKIP() << "desktop scale is not 1";

    juce::Component parent;
    parent.setSize(1600, 1000);
    auto owned = std::make_unique<SettingsWindow>("Audio", new CountedPanel(400, 300), 1.25f);
    parent.addAndMakeVisible(*owned);

    EXPECT_EQ(owned->getName(), "Settings Window");
    // The content is scaled by 1.25 and the frame adds 8 to the width and 32 to the height: 400 *
    // 1.25 + 8 = 508 and 300 * 1.25 + 32 = 407. The resize to 200 by 100 below gives 258 by 157 in
    // the same way.
    EXPECT_EQ(owned->getWidth(), 508);
    EXPECT_EQ(owned->getHeight(), 407);
    EXPECT_EQ(owned->getContent()->getPosition(), juce::Point<int>(3, 22));
    EXPECT_EQ(owned->getCloseButton().getBounds(), juce::Rectangle<int>(486, 2, 20, 20));
    EXPECT_EQ(owned->getCloseButton().getButtonText(), "X");
    EXPECT_EQ(owned->getDesktopButton().getBounds(), juce::Rectangle<int>(464, 2, 20, 20));
    EXPECT_EQ(owned->getDesktopButton().getName(), "Desktop");
    EXPECT_TRUE(owned->getDesktopButton().isVisible());

    owned->getContent()->setSize(200, 100);
    EXPECT_EQ(owned->getWidth(), 258);
    EXPECT_EQ(owned->getHeight(), 157);
    EXPECT_EQ(owned->getX(), (1600 - 258) / 2);
    EXPECT_NEAR(owned->getBounds().getCentreY(), 500, 13);
}

TEST_F(SettingsWindowFixture, ATitleBarPressPopsOutOnceAndDrags)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    auto* w = embed();

    // Row 29 is the last one that counts as title bar; the next test presses on row 30 and expects
    // no drag.
    ASSERT_TRUE(PeerMouse::press(*w, { 2, 29 }));
    ASSERT_TRUE(popOut(*w));
    EXPECT_EQ(SettingsWindow::getFloatingWindows().size(), 1);
    EXPECT_FALSE(w->getDesktopButton().isVisible());
    // The windowing system keeps sending the drag to the window that took the press.
    const auto before = w->getScreenPosition();
    // The window sat at (50, 50) in the host, so the press at (2, 29) was at (52, 79) there.
    // Dragging to (102, 119) is a move of (50, 40), which the window has to follow exactly.
    PeerMouse::dragTo(*host, { 50 + 52, 50 + 69 });
    EXPECT_EQ(w->getScreenPosition() - before, juce::Point<int>(50, 40));
    PeerMouse::release(*host, { 50 + 52, 50 + 69 });

    // Pressing the title bar again drags without placing the panel twice.
    PeerMouse::press(*w, { 100, 10 });
    PeerMouse::release(*w, { 100, 10 });
    EXPECT_EQ(SettingsWindow::getFloatingWindows().size(), 1);
}

TEST_F(SettingsWindowFixture, PressesBelowTheTitleBarOrOnItsButtonsStartNoDrag)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    auto* w = embed();

    PeerMouse::press(*w, { 2, 30 });
    PeerMouse::release(*w, { 2, 30 });
    EXPECT_FALSE(w->isOnDesktop());

    for (auto* button : { &w->getCloseButton(), &w->getDesktopButton() })
    {
        // The press has to end away from the button. A click on X would delete the window and
        // leave w dangling for the next round.
        const auto centre = w->getLocalPoint(button, button->getLocalBounds().getCentre());
        PeerMouse::press(*w, centre);
        EXPECT_FALSE(w->isOnDesktop()) << button->getName();
        // Released off the button: no click.
        PeerMouse::dragTo(*w, { 200, 200 });
        PeerMouse::release(*w, { 200, 200 });
    }
    EXPECT_TRUE(SettingsWindow::getFloatingWindows().isEmpty());
}

TEST_F(SettingsWindowFixture, WithoutTheForegroundTheFirstTickPopsOut)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    // Set before embedding, so that the first timer tick already finds the program in the
    // background.
    foreground = false;
    auto* w = embed();
    PeerMouse::pump(250);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(popOut(*w));
    EXPECT_FALSE(w->isPopOutTimerRunning());
}

TEST_F(SettingsWindowFixture, InTheForegroundWithAFocusedChildThePanelStays)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    auto* w = embed();
    w->getContent()->setWantsKeyboardFocus(true);
    w->getContent()->grabKeyboardFocus();
    // The server hands the focus over in its own time, later on a busy machine.
    if (! pumpMessagesUntil([] { return juce::Component::getCurrentlyFocusedComponent() != nullptr; }))
        GTEST_SKIP() << "the X server gives no keyboard focus";

    // Other programs' windows on a shared X server may take the focus away meanwhile; the rule is about
    // ticks that find it here.
    for (int tick = 0; tick < 15; ++tick)
    {
        PeerMouse::pump(20);
        if (juce::Component::getCurrentlyFocusedComponent() == nullptr)
            GTEST_SKIP() << "another window took the keyboard focus";
    }
    ASSERT_NE(window.getComponent(), nullptr);
    EXPECT_FALSE(w->isOnDesktop());
    EXPECT_TRUE(w->isPopOutTimerRunning());
}

TEST_F(SettingsWindowFixture, HidingTheContentOrClickingXDeletesWindowAndContent)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";

    // The second half reaches the same end through the X button. Both look at the safe pointer
    // afterwards, because a raw pointer would dangle once the window is deleted.
    embed()->getContent()->setVisible(false);
    PeerMouse::pump(50);
    EXPECT_EQ(window.getComponent(), nullptr);
    EXPECT_EQ(CountedPanel::alive, 0);

    auto* w = embed();
    const auto centre = w->getLocalPoint(&w->getCloseButton(), w->getCloseButton().getLocalBounds().getCentre());
    PeerMouse::click(*w, centre);
    PeerMouse::pump(50);
    EXPECT_EQ(window.getComponent(), nullptr);
    EXPECT_EQ(CountedPanel::alive, 0);
}

TEST_F(SettingsWindowFixture, CloseAllDeletesFloatingPanelsAndOverlaysWithTheirContent)
{
    // Closing with nothing open must do no harm.
    SettingsWindow::closeAllSettingsWindows();
    EXPECT_EQ(CountedPanel::alive, 0);
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";

    auto* floating = new SettingsWindow("Floating", new CountedPanel(100, 100), 1.25f);
    floating->placeOnDesktop();
    Screen::show(new CountedPanel(200, 150), "In an overlay");
    ASSERT_EQ(CountedPanel::alive, 2);
    ASSERT_EQ(Screen::getNumOpen(), 1);

    // The counts are read before any messages are pumped, so the deletion has to be complete when
    // this call returns.
    SettingsWindow::closeAllSettingsWindows();
    EXPECT_EQ(CountedPanel::alive, 0);
    EXPECT_EQ(Screen::getNumOpen(), 0);
    EXPECT_TRUE(SettingsWindow::getFloatingWindows().isEmpty());
    PeerMouse::pump(50);
}

TEST_F(SettingsWindowFixture, DestroyingThePluginClosesItsPanels)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";

    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    (new SettingsWindow("Floating", new CountedPanel(100, 100), 1.25f))->placeOnDesktop();
    Screen::show(new CountedPanel(200, 150), "In an overlay");
    ASSERT_EQ(CountedPanel::alive, 2);

    // No messages are pumped before the counts are read, so the panels have to go while the
    // processor is being destroyed.
    processor.reset();
    EXPECT_EQ(CountedPanel::alive, 0);
    EXPECT_EQ(Screen::getNumOpen(), 0);
}
