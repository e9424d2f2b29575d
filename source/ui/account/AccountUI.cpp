/*
 * Shows one of three pages, picked in a section list, inside a scrolling view. The constructor
 * builds the pages and listens to the list and the profile page; a change from either ends in
 * resized, which sizes the page holder, places the chosen page and switches visibility. The
 * selected row is used as the index into pages, so the order of the rows and the order of the
 * pages have to agree.
 */
#include "ui/account/AccountUI.h"

#include "ui/account/NewsList.h"
#include "ui/account/UpdatePanel.h"
#include "ui/account/UserProfileLayout.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/UiReport.h"

AccountUI::AccountUI(InternalPlugin* p) : plugin(p)
{
    addAndMakeVisible(selector);
    auto* profile = new UserProfileLayout();
    pages.add(profile);
    pages.add(new NewsList());
    pages.add(new UpdatePanel(sharedData->getUserData()));
    profile->addChangeListener(this);
    selector.addChangeListener(this);
    for (auto* page : pages)
        pageHolder.addChildComponent(page);
    view.setViewedComponent(&pageHolder, false);
    addAndMakeVisible(view);
    view.setScrollBarsShown(true, false);
    // Setting the size runs resized, which reads pages, so the pages and the view have to be in
    // place by now.
    setSize(defaultWidth, defaultHeight);
    refreshUI();
    UiReport::watch(*this, "account");
}

AccountUI::~AccountUI()
{
    selector.removeChangeListener(this);
    getProfilePage().removeChangeListener(this);
    view.setViewedComponent(nullptr, false);
    pageHolder.removeAllChildren();
}

// These casts are unchecked and rest on the order in which the constructor adds the pages.
UserProfileLayout& AccountUI::getProfilePage() const noexcept { return *static_cast<UserProfileLayout*>(pages[0]); }
NewsList& AccountUI::getNewsPage() const noexcept { return *static_cast<NewsList*>(pages[1]); }
UpdatePanel& AccountUI::getUpdatesPage() const noexcept { return *static_cast<UpdatePanel*>(pages[2]); }

void AccountUI::refreshUI()
{
    if (RefreshReadiness::isReady(*this, true))
        resized();
}

void AccountUI::resized()
{
    const int w = getWidth(), h = getHeight();
    selector.setBounds(20, 50, 200, h - 70);
    view.setBounds(250, 40, w - 260, h - 50);

    const int chosen = juce::jlimit(0, pages.size() - 1, selector.getSelected());
    auto* page = pages[chosen];

    // The view keeps what it shows at its top left, so a smaller page is centred on a holder that covers
    // the view and grows with the page.
    const int viewW = view.getWidth(), viewH = view.getHeight();
    int pageW = page->getWidth(), pageH = page->getHeight();
    // A page that has no size yet takes the view's.
    if (pageW == 0 || pageH == 0)
        pageW = viewW, pageH = viewH;
    pageHolder.setSize(juce::jmax(pageW, viewW), juce::jmax(pageH, viewH));
    // At the default 640 by 422 the view is 380 by 372. A page 300 wide and 500 high gets a holder
    // of 380 by 500 and stands at x (380 - 300) / 2 = 40, y 0, leaving the extra height to scroll.
    page->setBounds(pageW < viewW ? (viewW - pageW) / 2 : 0, pageH < viewH ? (viewH - pageH) / 2 : 0, pageW, pageH);

    for (int i = 0; i < pages.size(); ++i)
        pages[i]->setVisible(i == chosen);
}

void AccountUI::paint(juce::Graphics& g)
{
    refreshColors();
    g.fillAll(StyleSheet::paletteColour(*this, StyleSheet::backgroundColorId, juce::Colours::black));
}

juce::Component* AccountUI::getShownPage() const noexcept
{
    for (auto* page : pages)
        if (page->isVisible())
            return page;
    return nullptr;
}

void AccountUI::changeListenerCallback(juce::ChangeBroadcaster*)
{
    resized();
    repaint();
    selector.repaint();
}
