#pragma once

#include "ui/browser/SearchCols.h"

// The browser's left-hand column: a stack of pack cards, one per named pack of the result tree, at most
// maxItems of them (ten more each time the column is scrolled to its bottom). The focused card grows to
// its width (at most 200 pixels), the others to half of it, animated on one 16 ms timer that stops once
// every card has settled. Message thread.
class SearchCols::PackColumn : public ColorShiftingComponent, public juce::Timer
{
public:
    class PackItem;

    static constexpr int pageOfCards = 10;

    PackColumn();
    ~PackColumn() override;

    // Adds a card for each pack not shown yet, reading the tree under the search lock.
    void addPacks(juce::ValueTree packs);
    void setFocusedPack(juce::ValueTree pack);
    void clear();
    void viewFocusedPackItems();

    int getNumCards() const noexcept { return packItems.size(); }
    PackItem* getCard(int index) const noexcept { return packItems[index]; }
    PackItem* getFocusedCard() const;
    // The card that c is or lies in; null when none.
    PackItem* findCard(juce::Component* c) const;

    void resized() override;
    void timerCallback() override;

    juce::ValueTree focusedPack;
    int maxItems = pageOfCards;

private:
    juce::OwnedArray<PackItem> packItems;

    JUCE_DECLARE_NON_COPYABLE(PackColumn)
};
