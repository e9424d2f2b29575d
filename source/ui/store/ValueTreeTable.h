#pragma once

#include "online/API_Adaptor.h"
#include "online/ValueTreeSorter.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <atomic>

class MySharedData;

// A sortable table over the children of one tree of store or library items (presets, clips, samples,
// tracks): row i is child i, each column one property, each cell a CellComponent. Every sort is ascending
// by the clicked column's title. Scrolled to the bottom, a drag or a wheel move asks the library's search
// for its next page. A row whose link is a local file can be dragged out to other applications.
//
// Message thread. The items may change on other threads (a scanner filling a library tree under the
// library lock): those changes post one pending refresh to the message thread and never wait for it, so a
// message thread that is itself waiting for that lock cannot deadlock with them.
class ValueTreeTable : public ColorShiftingComponent,
                       public juce::TableListBoxModel,
                       public juce::DragAndDropTarget,
                       public juce::FileDragAndDropTarget,
                       public juce::DragAndDropContainer,
                       public juce::ValueTree::Listener,
                       public juce::ChangeListener,
                       public juce::ChangeBroadcaster
{
public:
    static constexpr int dragThreshold = 10;
    static constexpr double pagingPosition = 0.95;

    explicit ValueTreeTable(juce::ValueTree items);
    ~ValueTreeTable() override;

    void makeColumnInvisible(juce::String name);
    // Adds a column per property of node, from its last property to its first.
    void refreshColumnNames(juce::ValueTree node);
    // Replaces every column by the names, in order, and fits them to the table's width.
    void setColumnNames(juce::StringArray names);

    void purchase_clip(int id);
    bool purchase_QV_preset(int id);

    // Asks for the next page of the library's search unless its client is busy.
    void getMoreResults();

    void setFocusedItem(juce::ValueTree item, bool notify);
    void setSelectedRow(int row);
    void refreshUI();
    void sortContents();

    juce::String getCellTextValue(int row, int column) const;
    juce::String getCellLink(int row, int column) const;

    juce::ValueTree getItems() const { return items; }
    juce::ValueTree getFocusedItem() const { return focusedItem; }
    juce::TableListBox& getTable() noexcept { return table; }
    API_Adaptor& getClient() noexcept { return api; }
    MySharedData& getSharedData() noexcept { return *sharedData; }

    //==== Component ==================================================================================
    void mouseDown(const juce::MouseEvent&) override { dragging = false; }
    void mouseUp(const juce::MouseEvent&) override { dragging = false; }
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void deleteKeyPressed(int) override {}

    //==== Tree changes (any thread) ==================================================================
    void valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildOrderChanged(juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeRedirected(juce::ValueTree&) override {}
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}

    //==== Table model ================================================================================
    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics&, int, int, int, int, bool) override {}
    void sortOrderChanged(int columnId, bool forwards) override;
    int getColumnAutoSizeWidth(int columnId) override;
    juce::Component* refreshComponentForCell(int row, int columnId, bool selected, juce::Component* existing) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int>& rows) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent& e) override;
    void cellDoubleClicked(int row, int columnId, const juce::MouseEvent& e) override;

    //==== Drops ======================================================================================
    bool isInterestedInDragSource(const SourceDetails&) override { return true; }
    void itemDragEnter(const SourceDetails&) override { repaint(); }
    void itemDragExit(const SourceDetails&) override {}
    void itemDropped(const SourceDetails&) override {}
    bool shouldDrawDragImageWhenOver() override { return true; }
    bool isInterestedInFileDrag(const juce::StringArray&) override { return true; }
    void filesDropped(const juce::StringArray&, int, int) override {}

private:
    // A tree change: handled at once on the message thread, else posted once until it has run.
    void treeChanged(bool childAdded);
    void applyTreeChange(bool childAdded);
    bool isOwnTree(const juce::ValueTree& tree) const;
    // The first of "path", "download_link", "preview_link" of a row that is not empty.
    juce::String linkOf(int row) const;
    bool isPagingGesture() const;
    bool beganOnHeaderOrScrollBar(const juce::MouseEvent& e) const;
    void addColumn(const juce::String& name, int id, int width, int minimum, int maximum);

    juce::ValueTree items;
    ValueTreeSorter sorter { "title" };
    juce::TableListBox table;
    juce::StringArray invisibleColumns;
    API_Adaptor api;
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::ValueTree focusedItem { "focusedItem" };
    std::atomic<bool> refreshPending { false };
    std::atomic<bool> columnsPending { false };
    bool dragging = false; // an external drag began in the current gesture

    JUCE_DECLARE_NON_COPYABLE(ValueTreeTable)
};
