/*
 * Keeps the column's rows in step with a list of nodes. setPresets walks the list and reuses rows
 * by position, while addPreset puts in a single row without rebuilding the rest. Both end in
 * resized, which places the rows and sets the column's own height.
 */
#include "ui/browser/SearchColsPresetColumn.h"

#include "ui/browser/SearchColsPresetItem.h"

namespace
{
bool isShown(const juce::ValueTree& node) { return node.hasProperty("name") || node.hasProperty("title"); }
} // namespace

SearchCols::PresetColumn::PresetColumn() = default;

SearchCols::PresetColumn::~PresetColumn() { presetItems.clear(); }

void SearchCols::PresetColumn::setPresets(juce::ValueTree list, bool)
{
    if (! list.isValid() || list.getNumChildren() == 0)
        presetItems.clear();

    presetList = list;
    int i = 0;
    for (const auto& child : presetList)
    {
        if (! isShown(child))
            continue;
        if (i == presetItems.size())
        {
            auto* row = presetItems.add(new PresetItem(child));
            addAndMakeVisible(row);
        }
        else if (presetItems[i]->getNode() != child)
        {
            presetItems[i]->setNode(child);
        }
        ++i;
    }
    for (int k = presetItems.size(); --k >= i;)
        presetItems.remove(k);
    resized();
}

void SearchCols::PresetColumn::addPreset(juce::ValueTree row)
{
    const auto parent = row.getParent();
    if (! parent.isValid() || ! isShown(row))
        return;

    const bool byTitle = row.hasProperty("title");
    for (auto* item : presetItems)
    {
        const auto& node = item->getNode();
        if (byTitle ? node["title"] == row["title"] : node["name"] == row["name"])
        {
            resized();
            repaint();
            return;
        }
    }
    auto* item = new PresetItem(row);
    addAndMakeVisible(item);
    // Hidden children count in indexOf, so the index can exceed the number of rows; jmin then
    // appends the row.
    presetItems.insert(juce::jmin(parent.indexOf(row), presetItems.size()), item);
    resized();
    repaint();
}

void SearchCols::PresetColumn::clear()
{
    presetItems.clear();
    selectedRow = {};
}

int SearchCols::PresetColumn::indexOfRow(const juce::Component* c) const
{
    for (int i = 0; i < presetItems.size(); ++i)
        if (presetItems[i] == c)
            return i;
    return -1;
}

void SearchCols::PresetColumn::selectRow(const juce::ValueTree& row)
{
    selectedRow = row;
    for (auto* item : presetItems)
        item->selected = row.isValid() && item->getNode() == row;
    repaint();
}

void SearchCols::PresetColumn::resized()
{
    for (int k = 0; k < presetItems.size(); ++k)
        presetItems[k]->setBounds(0, 20 * k, getWidth(), 20);
    // One spare row is added: 3 rows give 80 pixels. A changed height calls resized again, and
    // that second pass ends because the size no longer differs.
    setSize(getWidth(), 20 * (presetItems.size() + 1));
}
