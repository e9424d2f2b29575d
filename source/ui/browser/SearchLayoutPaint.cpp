/*
 * Places the search row above the columns and draws the state of the search over them: a turning
 * arc while a thread works, a notice when there is nothing to list, or an offline box. Painting
 * and timer drive each other: paintOverChildren starts the timer when something must move, and the
 * timer repaints until the search is over and the service is online.
 */
#include "ui/browser/SearchLayout.h"

#include "framework/shared/MySharedData.h"
#include "online/LibraryManager.h"

void SearchLayout::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // For w = 630 the box is 241 wide (210 * 1.15, cut down) and x starts at 166; 58 is two
    // buttons of 25 with gaps of 4, so with both visible the box lands at 224.
    const int boxWidth = juce::jmax(140, (int) ((double) (w / 3) * 1.15));
    int x = w / 2 - (boxWidth + 58) / 2;
    for (auto* button : { &localButton, &onlineButton })
        if (button->isVisible())
        {
            button->setBounds(x, 5, 25, 20);
            x = button->getRight() + 4;
        }
    searchBox.setBounds(x, 0, boxWidth, 30);
    const int top = searchBox.getBottom() + 8;
    columns.setBounds(0, top, w, h - top);
}

bool SearchLayout::isSearching() const
{
    return searchThread.isThreadRunning() || (api != nullptr && api->isThreadRunning());
}

juce::Rectangle<int> SearchLayout::offlineBox() const { return { getWidth() / 2 - 60, getHeight() / 2 - 20, 120, 40 }; }

void SearchLayout::paint(juce::Graphics& g) { g.fillAll(findColour(StyleSheet::deepBackgroundColorId)); }

void SearchLayout::paintOverChildren(juce::Graphics& g)
{
    if (isSearching())
    {
        // Started again on each repaint, the timer would begin its wait anew.
        if (! isTimerRunning())
            startTimer(33);
        const auto box = searchBox.getBounds().toFloat();
        const auto centre = juce::Point<float>(box.getRight() + 20.0f, box.getY() + box.getHeight() / 2.0f);
        // One turn a second: at 250 ms the arc has turned by a quarter.
        const auto a = (float) (juce::Time::getMillisecondCounter() % 1000) / 1000.0f
                       * juce::MathConstants<float>::twoPi;
        juce::Path arc;
        arc.addCentredArc(centre.x, centre.y, 6.0f, 6.0f, 0.0f, a, a + juce::MathConstants<float>::pi * 1.5f, true);
        g.setColour(findColour(StyleSheet::textColorId).withAlpha(0.7f));
        g.strokePath(arc, juce::PathStrokeType(2.0f));
        return;
    }

    if (sharedData->online.load())
    {
        // A search that ended with nothing to list says so, where the columns would be empty. A merge
        // holding the tree now is news that results are coming.
        const juce::ScopedTryLock sl(searchLock);
        if (sl.isLocked() && results.getNumChildren() == 0)
        {
            g.setColour(findColour(StyleSheet::textColorId).withAlpha(0.6f));
            g.setFont(StyleSheet::getFont({ 14.0f }, StyleSheet::standardKerning));
            g.drawText(noResultsText, offlineBox(), juce::Justification::centred, false);
        }
        return;
    }

    const auto box = offlineBox().toFloat();
    g.setColour(findColour(StyleSheet::backgroundColorId).withAlpha(0.9f));
    g.fillRoundedRectangle(box, 3.0f);
    // One to four dots: 100 ms gives 1, 950 ms gives 950 / 300 + 1 = 4.
    const auto dots = juce::String::repeatedString(".", juce::Time::getCurrentTime().getMilliseconds() / 300 + 1);
    g.setColour(findColour(StyleSheet::textColorId));
    g.setFont(StyleSheet::getFont({ 14.0f }, StyleSheet::standardKerning));
    g.drawText(dots + " Offline " + dots, box, juce::Justification::centred, false);
    if (! isTimerRunning())
        startTimer(100);
}

void SearchLayout::timerCallback()
{
    repaint();
    // Stops only after asking for a repaint, which clears the last arc. While offline it runs on,
    // so the box goes once the connection is back.
    if (! isSearching() && sharedData->online.load())
        stopTimer();
}
