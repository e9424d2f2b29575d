/*
 * Builds the about panel on the heap, checks its size, texts and bounds, then works its two
 * buttons and compares two paintings of it. A triggered click arrives through the message loop, so
 * each one is followed by a pump before its effect is checked. The close click ends the panel's
 * life and therefore comes last.
 */
#include <gtest/gtest.h>

#include "framework/shared/MySharedData.h"
#include "framework/shared/ServiceSettings.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/editor/AboutBox.h"

namespace
{
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }

juce::Image paintOf(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}
} // namespace

TEST(AboutBox, AnAlwaysOnTopPanelWithTheVersionAtTheRightAndTheMakersLink)
{
    const TemporaryMakerFolders folders;
    auto* box = new AboutBox(); // deletes itself
    juce::Component::SafePointer<AboutBox> safe(box);
    EXPECT_EQ(box->getWidth(), 400);
    EXPECT_EQ(box->getHeight(), 250);
    EXPECT_TRUE(box->isAlwaysOnTop());
    EXPECT_EQ(box->getSiteLink().getButtonText(), "Quorvel Software");
    EXPECT_EQ(box->getSiteLink().getURL().toString(false), ServiceSettings::defaultSiteAddress);
    EXPECT_EQ(box->getCloseButton().getButtonText(), "Close");
    EXPECT_EQ(box->getCloseButton().getBounds(), juce::Rectangle<int>(330, 220, 60, 25));
    // The whole of the maker's name fits inside the panel.
    EXPECT_TRUE(box->getLocalBounds().contains(box->getSiteLink().getBounds()));

    // A click opens the site through the shared data's opener (JUCE's own would run a shell).
    const juce::SharedResourcePointer<MySharedData> shared;
    juce::StringArray opened;
    // The exchange returns the old opener so that it can be put back: the lambda refers to a local
    // list and must not stay in the shared data after this test.
    const auto previousOpener = std::exchange(shared->openUrl, [&opened](const juce::URL& url) {
        opened.add(url.toString(false));
        return true;
    });
    box->getSiteLink().triggerClick();
    pump();
    shared->openUrl = previousOpener;
    EXPECT_EQ(opened, juce::StringArray { ServiceSettings::defaultSiteAddress });

    // The version's pixels: the difference between the panel with and without its text colour.
    const auto shown = paintOf(*box);
    // The override sits on this panel alone, so pixels that differ between the two paintings come
    // from what is drawn in the text colour.
    box->setColour(StyleSheet::textColorId, juce::Colours::transparentBlack);
    const auto hidden = paintOf(*box);
    box->removeColour(StyleSheet::textColorId);
    // Only rows 40 to 51 are compared, and x = 300 counts as right.
    int right = 0, left = 0;
    for (int y = 40; y < 52; ++y)
        for (int x = 0; x < 400; ++x)
            if (shown.getPixelAt(x, y) != hidden.getPixelAt(x, y))
                ++(x >= 300 ? right : left);
    EXPECT_GT(right, 20);
    EXPECT_EQ(left, 0);
    EXPECT_FALSE(juce::LookAndFeel::getDefaultLookAndFeel().findColour(StyleSheet::textColorId).isTransparent());

    // After the pump box dangles; only the SafePointer, which turns null on deletion, may still be
    // read.
    box->getCloseButton().triggerClick();
    pump();
    EXPECT_EQ(safe.getComponent(), nullptr);
}
