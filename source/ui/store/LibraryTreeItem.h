#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// One row of the library tree: a handle on one node of the tree the view built. Its sub-items are made at
// its first opening, one per child node, in sorted order, and are never rebuilt. Message thread.
class LibraryTreeItem : public juce::TreeViewItem
{
public:
    explicit LibraryTreeItem(juce::ValueTree node);
    ~LibraryTreeItem() override;

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged(bool isNowOpen) override;
    int getItemWidth() const override { return -1; }
    std::unique_ptr<juce::Component> createItemComponent() override;
    void paintItem(juce::Graphics&, int, int) override {}
    juce::var getDragSourceDescription() override;
    bool isInterestedInFileDrag(const juce::StringArray&) override { return false; }
    void filesDropped(const juce::StringArray&, int) override {}
    bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails&) override { return false; }

    juce::ValueTree getNode() const { return node; }

private:
    juce::ValueTree node;

    JUCE_DECLARE_NON_COPYABLE(LibraryTreeItem)
};
