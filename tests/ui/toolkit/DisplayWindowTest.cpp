/*
 * Follows message windows that live on the desktop and delete themselves once they have faded.
 * Each test keeps a safe pointer, which turns null at deletion, and pumps the message loop so the
 * fade can advance. Size, click-through behaviour, darkening and creation from a worker thread are
 * checked along the way. The tests need a real display and are skipped without one.
 */
#include <gtest/gtest.h>

#include "framework/util/SharedHelpers.h"
#include "support/PeerMouse.h"
#include "support/ReviewImages.h"
#include "ui/toolkit/DisplayWindow.h"

#include <thread>

namespace
{
using Safe = juce::Component::SafePointer<DisplayWindow>;

// Returns the first desktop window with exactly this message, or null. Windows left by another
// test are told apart by their text.
DisplayWindow* findShown(const juce::String& message)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* w = dynamic_cast<DisplayWindow*>(desktop.getComponent(i)); w != nullptr && w->getMessage() == message)
            return w;
    return nullptr;
}

// Pumps the loop until the window has deleted itself, or the time is up.
bool pumpUntilGone(const Safe& w, int maxMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) maxMs;
    while (w != nullptr && juce::Time::getMillisecondCounter() < end)
        PeerMouse::pump(20);
    return w == nullptr;
}

// Counts the presses that reach the window or its children, to show that a click on it goes
// elsewhere.
struct CountingListener : juce::MouseListener
{
    int presses = 0;
    void mouseDown(const juce::MouseEvent&) override { ++presses; }
};
} // namespace

TEST(DisplayWindow, IsSizedByItsMessage)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    // Nothing here deletes the windows: they own themselves, and the test waits for that at its
    // end.
    const Safe empty(new DisplayWindow("", true));
    const Safe ten(new DisplayWindow("0123456789", true));
    EXPECT_EQ(empty->getBounds().getWidth(), 80);
    EXPECT_EQ(empty->getHeight(), 60);
    // Ten characters add 150 pixels to the 80 of an empty message, 15 for each, while the height
    // stays at 60.
    EXPECT_EQ(ten->getWidth(), 230);
    EXPECT_EQ(ten->getHeight(), 60);

    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // Halving whole-pixel sizes can move the centre by one pixel.
    EXPECT_LE(std::abs(ten->getBounds().getCentreX() - screen.getCentreX()), 1);
    EXPECT_TRUE(pumpUntilGone(empty, 10000));
    EXPECT_TRUE(pumpUntilGone(ten, 10000));
}

TEST(DisplayWindow, FloatsUntouchedDarkensAndDeletesItselfAfterItsFade)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    // Taken before the window exists, so the 1500 ms check further down counts from no later than
    // its creation.
    const auto start = juce::Time::getMillisecondCounter();
    const Safe w(new DisplayWindow(" Waiting for Midi ", false));
    EXPECT_TRUE(w->isAlwaysOnTop());
    EXPECT_FALSE(w->getWantsKeyboardFocus());

    PeerMouse::pump(120);
    // Pumping may delete the window, so the pointer is checked again before each stretch that uses
    // it.
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isOnDesktop());
    const auto flags = w->getPeer()->getStyleFlags();
    EXPECT_NE(flags & juce::ComponentPeer::windowIsTemporary, 0);
    EXPECT_NE(flags & juce::ComponentPeer::windowIgnoresKeyPresses, 0);

    CountingListener listener;
    w->addMouseListener(&listener, true);
    // The press is aimed at the window's centre but must reach neither its listener nor its
    // keyboard focus.
    PeerMouse::click(*w, w->getLocalBounds().getCentre());
    EXPECT_EQ(listener.presses, 0);
    EXPECT_FALSE(w->hasKeyboardFocus(true));
    w->removeMouseListener(&listener);

    ReviewImages::write(w->createComponentSnapshot(w->getLocalBounds()), "display-window-tick-0");
    // The null test comes first, because the window can vanish during a pump and end the wait.
    while (w != nullptr && w->getTicks() < 8.0f)
        PeerMouse::pump(10);
    ASSERT_NE(w, nullptr);
    ReviewImages::write(w->createComponentSnapshot(w->getLocalBounds()), "display-window-tick-8");
    while (w != nullptr && w->getTicks() < 15.0f)
        PeerMouse::pump(10);
    ASSERT_NE(w, nullptr);
    const auto dark = w->createComponentSnapshot(w->getLocalBounds());
    ReviewImages::write(dark, "display-window-tick-15");
    // Away from the text and the outline, the fill has gone black.
    const auto fill = dark.getPixelAt(3, 3);
    EXPECT_LE(fill.getBrightness(), 0.02f) << fill.toDisplayString(true);

    while (juce::Time::getMillisecondCounter() - start < 1500)
        PeerMouse::pump(10);
    EXPECT_NE(w, nullptr);
    EXPECT_TRUE(pumpUntilGone(w, 10000));
}

TEST(DisplayWindow, AMessageFromAnotherThreadIsShown)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    std::thread worker([] { displayMessageWindow("From a worker"); });
    // The message thread blocks here without dispatching, so the call on the worker must return
    // without waiting for it; otherwise the join would hang.
    worker.join();
    // Small steps: on a loaded machine one long dispatch could otherwise outlast the window's own fade.
    Safe shown;
    const auto end = juce::Time::getMillisecondCounter() + 10000u;
    while (shown == nullptr && juce::Time::getMillisecondCounter() < end)
    {
        PeerMouse::pump(10);
        shown = findShown("From a worker");
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(pumpUntilGone(shown, 10000));
}
