#include <gtest/gtest.h>

#include "support/CapturedMessageWindows.h"
#include "ui/toolkit/DisplayWindow.h"

#include <thread>

TEST(DisplayMessageWindow, OnTheMessageThreadShowsAtOnce)
{
    const CapturedMessageWindows captured;
    displayMessageWindow("Saved");
    EXPECT_EQ(captured.getMessages(), juce::StringArray("Saved"));
}

TEST(DisplayMessageWindow, FromAnotherThreadPostsWithoutWaiting)
{
    const CapturedMessageWindows captured;

    // The message thread is busy in this test; a call that waited for it would never return.
    std::thread worker([] { displayMessageWindow("Mapped A CC 7"); });
    worker.join();
    EXPECT_TRUE(captured.getMessages().isEmpty());

    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_EQ(captured.getMessages(), juce::StringArray("Mapped A CC 7"));
}

TEST(DisplayWindow, CentredUntouchableAndSizedByItsMessage)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    const juce::String message("Mapped Key: A");
    auto* window = new DisplayWindow(message, false);
    std::unique_ptr<DisplayWindow> owner(window);

    EXPECT_EQ(window->getWidth(), 15 * message.length() + 80);
    EXPECT_EQ(window->getHeight(), 60);
    EXPECT_TRUE(window->isAlwaysOnTop());
    EXPECT_FALSE(window->getWantsKeyboardFocus());

    bool clicksSelf = true, clicksChildren = true;
    window->getInterceptsMouseClicks(clicksSelf, clicksChildren);
    EXPECT_FALSE(clicksSelf);
    EXPECT_FALSE(clicksChildren);

    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_LE(std::abs(window->getBounds().getCentreX() - screen.getCentreX()), 1);

    EXPECT_FALSE(window->isOnDesktop());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(150);
    EXPECT_TRUE(window->isOnDesktop());
    EXPECT_TRUE(juce::Desktop::getInstance().getAnimator().isAnimating(window));
}
