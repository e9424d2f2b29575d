/*
 * Lays out and paints a strip with a label and one button, and hands the button's click to the
 * callback its owner has set.
 */
#include "ui/standalone/MutedInputBanner.h"

MutedInputBanner::MutedInputBanner()
{
    setOpaque(true);
    notification.setColour(juce::Label::textColourId, juce::Colours::black);
    // The palette's pale button text would vanish on the pale strip.
    settingsButton.setColour(juce::TextButton::buttonColourId, juce::Colours::darkgoldenrod);
    settingsButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    settingsButton.addListener(this);
    addAndMakeVisible(notification);
    addAndMakeVisible(settingsButton);
}

MutedInputBanner::~MutedInputBanner() { settingsButton.removeListener(this); }

// The component is declared opaque, so the line at the bottom and the fill above it must together
// cover the whole area.
void MutedInputBanner::paint(juce::Graphics& g)
{
    auto r = getLocalBounds();
    g.setColour(juce::Colours::darkgoldenrod);
    g.fillRect(r.removeFromBottom(1));
    g.setColour(juce::Colours::lightgoldenrodyellow);
    g.fillRect(r);
}

void MutedInputBanner::resized()
{
    auto r = getLocalBounds().reduced(5);
    settingsButton.setBounds(r.removeFromRight(70));
    notification.setBounds(r);
}

void MutedInputBanner::buttonClicked(juce::Button*)
{
    // Without a callback the click does nothing; calling an empty std::function would throw.
    if (onSettings)
        onSettings();
}
