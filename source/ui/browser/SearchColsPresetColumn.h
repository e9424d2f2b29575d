#pragma once

#include "ui/browser/SearchCols.h"

// The browser's right-hand column: one row per preset or clip of the focused pack's list, 20 pixels each.
// Rows are kept while their nodes stay, so a list that grows or shrinks only adds or deletes the
// difference. Message thread.
class SearchCols::PresetColumn : public ColorShiftingComponent
{
public:
    class PresetItem;

    PresetColumn();
    ~PresetColumn() override;

    // Shows the list's children (those with a "name" or a "title"), reusing the rows already there.
    void setPresets(juce::ValueTree list, bool unused = false);
    // Inserts a row for a child of a list at its place, unless a row shows the same title or name.
    void addPreset(juce::ValueTree row);
    void clear();

    int getNumRows() const noexcept { return presetItems.size(); }
    PresetItem* getRow(int index) const noexcept { return presetItems[index]; }
    int indexOfRow(const juce::Component* c) const;
    // Marks the row of that node as selected and every other one as not.
    void selectRow(const juce::ValueTree& row);

    void resized() override;

    juce::ValueTree presetList;
    juce::ValueTree selectedRow;

private:
    juce::OwnedArray<PresetItem> presetItems;

    JUCE_DECLARE_NON_COPYABLE(PresetColumn)
};
