/*
 * Places the profile page in a viewport below the heading and refits it on every resize or change
 * message from the page.
 */
#include "ui/browser/AccountUI.h"

#include "ui/account/UserProfileLayout.h"

AccountUI::AccountUI(InternalPlugin* p) : plugin(p)
{
    auto* profile = new UserProfileLayout();
    pages.add(profile);
    profile->addChangeListener(this);
    view.setScrollBarsShown(true, false);
    // False leaves ownership with the pages array; the viewport must not delete the page too.
    view.setViewedComponent(profile, false);
    addAndMakeVisible(view);
    setSize(defaultWidth, defaultHeight);
}

AccountUI::~AccountUI()
{
    getProfilePage().removeChangeListener(this);
    view.setViewedComponent(nullptr, false);
}

// The cast relies on the constructor adding the profile first.
UserProfileLayout& AccountUI::getProfilePage() const noexcept { return *static_cast<UserProfileLayout*>(pages[0]); }

void AccountUI::resized()
{
    view.setBounds(getLocalBounds().withTrimmedTop(headingHeight));
    auto& page = getProfilePage();
    // A page taller than the view keeps its height and scrolls.
    page.setSize(view.getMaximumVisibleWidth(), juce::jmax(page.getHeight(), view.getMaximumVisibleHeight()));
}

void AccountUI::paint(juce::Graphics& g)
{
    g.fillAll(findColour(juce::ResizableWindow::backgroundColourId));
    g.setColour(juce::Colours::white);
    g.drawText("MY ACCOUNT", getLocalBounds().removeFromTop(headingHeight).reduced(8, 0),
               juce::Justification::centredLeft);
}
