#include <gtest/gtest.h>

#include "support/CapturedMessageWindows.h"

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
