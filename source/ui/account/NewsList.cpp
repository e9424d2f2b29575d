/*
 * Asks the service for news once and turns the answer into a column of tiles. The change callback
 * looks through the client's recent responses for the news, rebuilds the tiles from it and lays
 * them out; painting adds the offline line only while there are no tiles.
 */
#include "ui/account/NewsList.h"

#include "framework/util/ServiceAddress.h"
#include "ui/toolkit/StyleSheet.h"

NewsList::NewsList()
{
    api.addChangeListener(this);
    api.makeAPICall(juce::URL(ServiceAddress::endpoint(newsPath)).withParameter("OS", "OSX"), false);
}

NewsList::~NewsList()
{
    api.removeChangeListener(this);
    removeAllChildren();
}

void NewsList::changeListenerCallback(juce::ChangeBroadcaster*)
{
    const auto answers = api.getRecentResponsesNewestFirst();
    const auto* news = std::find_if(answers.begin(), answers.end(), [](const API_Adaptor::Response& r) {
        return r.url.toString(false).contains("marketing/get_news");
    });
    if (news == answers.end())
    {
        // The request ended without news: the page says why when the service is away.
        repaint();
        return;
    }

    removeAllChildren();
    // Removing the children only detaches the tiles; the array owns them, and clearing it deletes
    // them.
    items.clear();
    for (const auto& entry : news->tree)
        addAndMakeVisible(items.add(new NewsItem(entry.createCopy())));
    // Called directly because new tiles need bounds even when the list's own size has not changed.
    resized();
}

void NewsList::resized()
{
    if (items.isEmpty())
        return;
    // At a width of 500 a tile takes 200 pixels: tops at 2, 202 and 402, each 198 high.
    const double tile = getWidth() / 2.5;
    for (int i = 0; i < items.size(); ++i)
        items[i]->setBounds(2, static_cast<int>(2 + i * tile), getWidth() - 14, static_cast<int>(tile - 2));
    const int needed = items.getLast()->getBottom() + 4;
    // setSize runs this method again; the second pass stops here because the needed height depends
    // on the width alone. The list grows to fit and does not shrink.
    if (getHeight() < needed)
        setSize(getWidth(), needed);
}

void NewsList::paint(juce::Graphics& g)
{
    refreshColors();
    g.fillAll(StyleSheet::paletteColour(*this, StyleSheet::backgroundColorId, juce::Colours::black));
    if (items.isEmpty() && ! ServiceReachability::isReachable())
    {
        g.setColour(StyleSheet::paletteColour(*this, StyleSheet::textColorId, juce::Colours::white).withAlpha(0.7f));
        g.setFont(15.0f);
        g.drawText(offlineText, getLocalBounds().withHeight(60), juce::Justification::centred, true);
    }
}
