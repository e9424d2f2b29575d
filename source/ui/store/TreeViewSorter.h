#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// Orders the library tree's items by one property of their nodes, as text in natural order ignoring case.
// Items whose nodes both lack it compare equal. One instance serves every sorted insertion of the tree.
class TreeViewSorter
{
public:
    TreeViewSorter(juce::String propertyName, bool ascending) : property(std::move(propertyName)), forwards(ascending)
    {}

    int compareElements(juce::TreeViewItem* first, juce::TreeViewItem* second) const;

    static TreeViewSorter& getInstance();

private:
    juce::String property;
    bool forwards;
};
