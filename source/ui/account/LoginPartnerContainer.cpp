/*
 * Fills the partner panel with its two sign-in buttons and reason line, then lays them out and
 * paints a heading above them. The heading and its rule are placed from the account button's top,
 * so painting follows whatever the layout last set.
 */
#include "ui/account/LoginLayout.h"

#include "ui/toolkit/StyleSheet.h"

#include <CommonBinaryData.h>

LoginLayout::PartnerContainer::PartnerContainer()
{
    googleButton.setLogo(
        juce::ImageCache::getFromMemory(CommonBinaryData::gmail_logo_jpg, CommonBinaryData::gmail_logo_jpgSize));
    accountButton.setLogo(
        juce::ImageCache::getFromMemory(CommonBinaryData::Quorvel_Logo_png, CommonBinaryData::Quorvel_Logo_pngSize));
    addAndMakeVisible(googleButton);
    addAndMakeVisible(accountButton);
    reasonLine.setJustificationType(juce::Justification::centred);
    reasonLine.setFont(juce::Font(13.0f));
    addAndMakeVisible(reasonLine);
}

void LoginLayout::PartnerContainer::resized()
{
    // The 60 covers a 20 pixel margin on either side and two 10 pixel gaps between thirds. At a
    // width of 360 bw is 100: the account button spans 20 to 120 and the Google button 130 to 230.
    const auto bw = (getWidth() - 60) / 3;
    accountButton.setBounds(20, 42, bw, 40);
    googleButton.setBounds(bw + 30, 42, bw, 40);
    reasonLine.setBounds(20, accountButton.getBottom() + 6, juce::jmax(0, getWidth() - 40), 20);
}

void LoginLayout::PartnerContainer::paint(juce::Graphics& g)
{
    const auto y = accountButton.getY();
    g.setFont(StyleSheet::getFont({ 15.0f, juce::Font::italic }, StyleSheet::standardKerning));
    g.setColour(findColour(StyleSheet::textColorId).withAlpha(0.7f));
    g.drawText("Login", juce::Rectangle<int>(20, y - 25, getWidth() - 40, 15), juce::Justification::centred, true);
    g.setColour(findColour(StyleSheet::raisedColorId).withAlpha(0.4f));
    // One whole pixel row, so that the rule keeps its alpha rather than spreading over two rows.
    g.fillRect(20, y - 8, getWidth() - 40, 1);
}
