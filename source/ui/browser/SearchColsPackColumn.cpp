/*
 * Keeps the stack of cards in step with the packs and animates their heights. addPacks appends the
 * missing cards, setFocusedPack changes which one is tall, and both start the timer, whose ticks
 * move each currentHeight towards its target and call resized to restack. The column sets its own
 * height from that stack, so its viewport can scroll it.
 */
#include "ui/browser/SearchColsPackColumn.h"

#include "ui/browser/SearchColsPackItem.h"
#include "ui/browser/SearchLayout.h"

SearchCols::PackColumn::PackColumn() = default;

SearchCols::PackColumn::~PackColumn()
{
    stopTimer();
    packItems.clear();
}

void SearchCols::PackColumn::addPacks(juce::ValueTree packs)
{
    bool added = false;
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        int count = 0;
        for (const auto& child : packs)
        {
            // Packs already shown count too, so maxItems limits the total. With 12 named packs and
            // a limit of 10, ten cards appear; at 20, those ten are skipped and two are added.
            if (count >= maxItems)
                break;
            if (! child.hasProperty("name"))
                continue;
            ++count;

            const auto name = child["name"].toString();
            bool shown = false;
            // Cards are matched by name, so a second pack with the same name gets no card of its
            // own.
            for (auto* card : packItems)
                shown = shown || card->packNode["name"].toString() == name;
            if (shown)
                continue;

            auto* card = packItems.add(new PackItem(child));
            card->setBounds(0, 100 * (packItems.size() - 1), getWidth(), 100);
            addAndMakeVisible(card);
            added = true;
        }
    }
    // New cards grow to their height like the others.
    if (added)
        startTimer(16);

    if (! focusedPack.isValid() && ! packItems.isEmpty())
        setFocusedPack(packItems.getFirst()->packNode);

    // The layout runs in a later message, when the column may already be deleted; the SafePointer
    // is null by then.
    juce::MessageManager::callAsync([safe = juce::Component::SafePointer<PackColumn>(this)] {
        if (safe != nullptr)
        {
            safe->resized();
            safe->repaint();
        }
    });
}

void SearchCols::PackColumn::setFocusedPack(juce::ValueTree pack)
{
    focusedPack = pack;
    // ValueTree equality means the same node, not equal content. Two invalid trees also compare
    // equal, hence the isValid test.
    for (auto* card : packItems)
        card->focused = pack.isValid() && card->packNode == pack;
    startTimer(16);
    resized();
    repaint();
}

void SearchCols::PackColumn::clear()
{
    stopTimer();
    packItems.clear();
    focusedPack = {};
    maxItems = pageOfCards;
}

void SearchCols::PackColumn::viewFocusedPackItems()
{
    if (auto* card = getFocusedCard())
        card->viewPackItems();
}

SearchCols::PackColumn::PackItem* SearchCols::PackColumn::getFocusedCard() const
{
    for (auto* card : packItems)
        if (focusedPack.isValid() && card->packNode == focusedPack)
            return card;
    return nullptr;
}

SearchCols::PackColumn::PackItem* SearchCols::PackColumn::findCard(juce::Component* c) const
{
    for (; c != nullptr && c != this; c = c->getParentComponent())
        for (auto* card : packItems)
            if (card == c)
                return card;
    return nullptr;
}

void SearchCols::PackColumn::resized()
{
    int y = 0;
    for (auto* card : packItems)
    {
        card->setBounds(0, y, getWidth(), int(card->currentHeight));
        y += int(card->currentHeight + 10.0f);
    }
    // setSize calls resized again only if the size changed, and the second pass computes the same
    // height, so this ends. Two cards of 100 give 110 + 110 + 16 = 236.
    setSize(getWidth(), y + 16);
}

void SearchCols::PackColumn::timerCallback()
{
    bool moved = false;
    for (auto* card : packItems)
    {
        const auto target = float(card->getTargetHeight());
        if (std::abs(target - card->currentHeight) > 0.5f)
        {
            // Each tick covers a fifth of the remaining distance: from 100 towards 200 it goes
            // 120, 136, 148.8. That alone would never arrive, so within half a pixel the height
            // snaps to its target and the timer can stop.
            card->currentHeight += 0.2f * (target - card->currentHeight);
            moved = true;
        }
        else
        {
            card->currentHeight = target;
        }
    }
    resized();
    if (! moved)
        stopTimer();
}
