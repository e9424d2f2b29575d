/*
 * Checks the text and place of the slider's value tip, and which focus changes alter the help
 * text. Both are driven directly, by a slider's listener call and by globalFocusChanged, so no
 * real focus or window is needed.
 */
#include <gtest/gtest.h>

#include "ui/toolkit/HelpWindow.h"
#include "ui/toolkit/Tooltip.h"

#include <memory>

TEST(Tooltip, ShowsTheSliderValueBelowItOnlyWhileEnabled)
{
    juce::Slider slider("Cutoff");
    slider.setRange(0.0, 10.0);
    slider.setBounds(40, 60, 100, 20);
    auto tip = std::make_unique<Tooltip>();
    slider.addListener(tip.get());

    slider.setValue(2.5);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_TRUE(tip->getText().isEmpty());

    tip->setEnabledFlag(true);
    // Sent synchronously, so the tip has been told before the next line reads it.
    slider.setValue(3.25, juce::sendNotificationSync);
    EXPECT_EQ(tip->getText(), "Cutoff: 3.25");
    EXPECT_EQ(tip->getX(), slider.getScreenX());
    EXPECT_EQ(tip->getY(), slider.getScreenBounds().getBottom() + 4);
    // "Cutoff: 3.25" has 12 characters, so the width is 15 * 12 + 20 = 200.
    EXPECT_EQ(tip->getWidth(), 15 * tip->getText().length() + 20);
    EXPECT_EQ(tip->getHeight(), 50);
    // The tip is destroyed before the slider, which must not keep a pointer to it.
    slider.removeListener(tip.get());
}

TEST(HelpWindow, TakesTheTooltipOfTheFocusedComponentInTheForeground)
{
    HelpWindow help;
    juce::TextButton withTip("Go");
    withTip.setTooltip("Starts the deck");
    juce::TextButton withoutTip("Stop");

    help.isForeground = [] { return false; };
    help.globalFocusChanged(&withTip);
    EXPECT_TRUE(help.getText().isEmpty());

    help.isForeground = [] { return true; };
    help.globalFocusChanged(&withTip);
    EXPECT_EQ(help.getText(), "Starts the deck");
    // Neither a component without a tooltip nor a loss of focus clears the text.
    help.globalFocusChanged(&withoutTip);
    help.globalFocusChanged(nullptr);
    EXPECT_EQ(help.getText(), "Starts the deck");
}
