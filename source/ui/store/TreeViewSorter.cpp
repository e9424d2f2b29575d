/*
 * Compares two library tree items by the text of one property, negating the result for descending
 * order.
 */
#include "ui/store/TreeViewSorter.h"

#include "ui/store/LibraryTreeItem.h"

int TreeViewSorter::compareElements(juce::TreeViewItem* first, juce::TreeViewItem* second) const
{
    const auto* a = dynamic_cast<LibraryTreeItem*>(first);
    const auto* b = dynamic_cast<LibraryTreeItem*>(second);
    // A null item or one of another type ties with whatever it is compared to.
    if (a == nullptr || b == nullptr)
        return 0;
    const auto key = juce::Identifier(property);
    const auto result = a->getNode()[key].toString().compareNatural(b->getNode()[key].toString(), false);
    return forwards ? result : -result;
}

TreeViewSorter& TreeViewSorter::getInstance()
{
    static TreeViewSorter sorter("name", true);
    return sorter;
}
