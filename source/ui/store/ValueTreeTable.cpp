/*
 * Shows the children of one ValueTree as table rows and keeps the table current while that tree
 * changes. Tree callbacks drop events from elsewhere and hand the rest to treeChanged, which
 * applies them at once on the message thread or posts them there. A column's id is the index of
 * its property or name plus one, and its header title later serves as the sort key and as the
 * title given to new cells. Clicks go through setFocusedItem, which keeps a copy of the item in
 * focusedItem.
 */
#include "ui/store/ValueTreeTable.h"

#include "framework/shared/MySharedData.h"
#include "online/LibraryManager.h"
#include "ui/store/CellComponent.h"
#include "ui/store/ExternalFileDrag.h"
#include "ui/store/StoreFormat.h"
#include "ui/toolkit/RefreshReadiness.h"

namespace
{
// Cuts a name at its first underscore: "download_link" gives "download", and a name without one
// stays whole.
juce::String titleOf(const juce::String& propertyName) { return propertyName.upToFirstOccurrenceOf("_", false, false); }

int textWidth(const juce::String& text) { return juce::Font().getStringWidth(text); }

bool isAmong(const juce::String& name, std::initializer_list<const char*> names)
{
    for (const auto* n : names)
        if (name.equalsIgnoreCase(n))
            return true;
    return false;
}
} // namespace

ValueTreeTable::ValueTreeTable(juce::ValueTree itemsToShow) : items(std::move(itemsToShow))
{
    setRepaintsOnMouseActivity(true);
    table.setRowSelectedOnMouseDown(true);
    table.setModel(this);
    addAndMakeVisible(table);

    if (items.getNumChildren() > 0)
    {
        const auto first = items.getChild(0);
        for (int i = 0; i < first.getNumProperties(); ++i)
            addColumn(first.getPropertyName(i).toString(), i + 1, 150, 150, 300);
    }

    table.setHeaderHeight(20);
    table.setOutlineThickness(2);
    table.setColour(juce::ListBox::outlineColourId,
                    findColour(StyleSheet::panelColorId).interpolatedWith(findColour(StyleSheet::raisedColorId), 0.5f));
    table.setOpaque(false);
    // The header reports this asynchronously, so the sort by column 1 reaches sortOrderChanged
    // only after the constructor has returned.
    table.getHeader().setSortColumnId(1, true);
    table.setMultipleSelectionEnabled(false);
    table.updateContent();

    addMouseListener(this, true);
    focusedItem.addListener(this);
    items.addListener(this);
}

ValueTreeTable::~ValueTreeTable()
{
    removeMouseListener(this);
    focusedItem.removeListener(this);
    items.removeListener(this);
    // The table is destroyed after this body, so it must let go of its model first.
    table.setModel(nullptr);
}

//==== Columns ========================================================================================

void ValueTreeTable::addColumn(const juce::String& name, int id, int width, int minimum, int maximum)
{
    auto& header = table.getHeader();
    // Hidden columns count too. An id already in use keeps its old title and width.
    if (header.getIndexOfColumnId(id, false) >= 0)
        return;
    header.addColumn(titleOf(name), id, width, minimum, maximum, juce::TableHeaderComponent::defaultFlags);
}

void ValueTreeTable::makeColumnInvisible(juce::String name) { invisibleColumns.addIfNotAlreadyThere(name); }

void ValueTreeTable::refreshColumnNames(juce::ValueTree node)
{
    // Ids follow the property index, not the position: three properties give ids 3, 2, 1 from left
    // to right, and an invisible one leaves a gap.
    for (int i = node.getNumProperties(); --i >= 0;)
    {
        const auto name = node.getPropertyName(i).toString();
        if (invisibleColumns.contains(name))
            continue;
        const auto base = isAmong(name, { "name", "title", "artist", "producer", "user" })
                              ? 108
                              : textWidth(node[node.getPropertyName(i)].toString()) + 8;
        // One and a half times the name's width is the floor, and 200 caps a base above it. A name
        // 50 pixels wide has the floor 75: a 60 pixel value gives base 68 and width 75, a 260
        // pixel value gives base 268 and width 200.
        const auto wide = 1.5f * (float) textWidth(name);
        const auto width = (float) base < wide ? (int) wide : juce::jmin(base, 200);
        addColumn(name, i + 1, width, width, 250);
    }
}

void ValueTreeTable::setColumnNames(juce::StringArray names)
{
    auto& header = table.getHeader();
    // Must come first, because addColumn ignores ids that are in use.
    header.removeAllColumns();
    for (int i = 0; i < names.size(); ++i)
    {
        const auto& name = names[i];
        invisibleColumns.removeString(name);
        int base = textWidth(name) + 8;
        static const std::initializer_list<std::pair<const char*, int>> fixed { { "name", 85 },    { "title", 100 },
                                                                                { "group", 40 },   { "price", 50 },
                                                                                { "artist", 200 }, { "producer", 200 },
                                                                                { "user", 100 } };
        for (const auto& [key, w] : fixed)
            if (name.equalsIgnoreCase(key))
                base = w;
        const auto wide = 1.5f * (float) textWidth(name);
        // With "title" measuring 30 pixels, the base of 100 beats the floor of 45, and the width
        // becomes 110.
        const auto width = ((float) base < wide ? (int) wide : juce::jmin(base, 200)) + 10;
        addColumn(name, i + 1, width, 30, 250);
    }
    // The first three ids get set widths whatever their names, replacing those computed above.
    // Fitting comes last because it rescales all widths.
    header.setColumnWidth(1, 120);
    header.setColumnWidth(2, 65);
    header.setColumnWidth(3, 70);
    header.resizeAllColumnsToFit(table.getWidth());
}

int ValueTreeTable::getColumnAutoSizeWidth(int columnId)
{
    const auto title = table.getHeader().getColumnName(columnId);
    if (title.containsIgnoreCase("artist"))
        return 100;
    if (title.containsIgnoreCase("title"))
        return 130;
    return 28;
}

//==== Sorting and refresh ============================================================================

void ValueTreeTable::sortOrderChanged(int columnId, bool)
{
    // The header reports id 0 when no column is sorted.
    if (columnId == 0)
        return;
    // The header's direction is not used: a second click on the same column sorts ascending again.
    sorter = ValueTreeSorter(table.getHeader().getColumnName(columnId).toLowerCase());
    // Reorders the children of the tree itself, so whoever shares it sees the new order. Passing
    // false lets equal items change places.
    items.sort(sorter, nullptr, false);
    if (items.getNumChildren() >= 2)
    {
        table.updateContent();
        repaint();
    }
}

void ValueTreeTable::sortContents()
{
    items.sort(sorter, nullptr, false);
    table.updateContent();
    repaint();
}

void ValueTreeTable::refreshUI()
{
    if (! RefreshReadiness::isReady(*this, true))
        return;
    table.updateContent();
    repaint();
}

// A descendant at any depth counts; focusedItem and the copy inside it do not.
bool ValueTreeTable::isOwnTree(const juce::ValueTree& tree) const { return tree == items || tree.isAChildOf(items); }

void ValueTreeTable::treeChanged(bool childAdded)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        applyTreeChange(childAdded);
        return;
    }
    // Set before refreshPending is tested, so that a refresh already on its way still learns of
    // the new child. A hundred additions before it runs cost one message.
    if (childAdded)
        columnsPending = true;
    if (refreshPending.exchange(true))
        return;
    juce::MessageManager::callAsync([safe = juce::Component::SafePointer<ValueTreeTable>(this)] {
        if (safe != nullptr)
        {
            // Cleared before the work starts, so a change arriving during the update posts a new
            // refresh instead of being lost.
            safe->refreshPending = false;
            safe->applyTreeChange(safe->columnsPending.exchange(false));
        }
    });
}

void ValueTreeTable::applyTreeChange(bool childAdded)
{
    if (! childAdded)
    {
        table.updateContent();
        repaint();
        return;
    }
    // Makes the columns for a child added on another thread, where valueTreeChildAdded leaves the
    // header alone.
    if (table.getHeader().getNumColumns(false) == 0 && items.getNumChildren() > 0)
        refreshColumnNames(items.getChild(0));
    refreshUI();
    resized();
}

void ValueTreeTable::valueTreeChildAdded(juce::ValueTree& parent, juce::ValueTree& child)
{
    // Only direct children are rows. The test also drops the events of focusedItem, which has the
    // same listener.
    if (parent != items)
        return;
    if (juce::MessageManager::existsAndIsCurrentThread() && table.getHeader().getNumColumns(false) == 0)
        refreshColumnNames(child);
    treeChanged(true);
}

void ValueTreeTable::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier&)
{
    if (isOwnTree(tree))
        treeChanged(false);
}

void ValueTreeTable::valueTreeChildOrderChanged(juce::ValueTree& parent, int, int)
{
    if (parent == items)
        treeChanged(false);
}

void ValueTreeTable::valueTreeChildRemoved(juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (parent == items)
        treeChanged(false);
}

//==== Painting and layout ============================================================================

void ValueTreeTable::paint(juce::Graphics& g) { g.fillAll(juce::Colours::green); }

void ValueTreeTable::resized() { table.setBounds(getLocalBounds()); }

int ValueTreeTable::getNumRows() { return items.getNumChildren(); }

void ValueTreeTable::paintRowBackground(juce::Graphics& g, int row, int, int, bool selected)
{
    const auto panel = findColour(StyleSheet::panelColorId);
    if (selected)
        g.fillAll(panel.interpolatedWith(findColour(StyleSheet::accentColorId), 0.5f));
    else if (row % 2 == 1)
        g.fillAll(panel);
    else
        g.fillAll(panel.contrasting(0.1f));
}

// The existing component belongs to this method during the call: it is either updated and returned
// or deleted. The table owns whatever comes back.
juce::Component* ValueTreeTable::refreshComponentForCell(int row, int columnId, bool, juce::Component* existing)
{
    // An index out of range gives an invalid tree, as when the items shrank before the table
    // updated its rows.
    const auto node = items.getChild(row);
    if (! node.isValid())
    {
        delete existing;
        return nullptr;
    }
    if (auto* cell = dynamic_cast<CellComponent*>(existing))
    {
        cell->refreshNode(node);
        return cell;
    }
    delete existing;
    return new CellComponent(this, node, table.getHeader().getColumnName(columnId));
}

//==== Focus ==========================================================================================

void ValueTreeTable::setFocusedItem(juce::ValueTree item, bool notify)
{
    focusedItem.removeAllChildren(nullptr);
    // A node has one parent, so appending the item itself would take it out of its own tree; hence
    // the copy. An invalid item leaves the focus empty.
    if (item.isValid())
        focusedItem.appendChild(item.createCopy(), nullptr);
    if (const auto row = items.indexOf(item); row >= 0)
        table.selectRow(row, false, true);
    if (notify)
        sendChangeMessage();
    refreshUI();
}

// A row out of range clears the focus and still notifies.
void ValueTreeTable::setSelectedRow(int row) { setFocusedItem(items.getChild(row), true); }

void ValueTreeTable::cellClicked(int, int, const juce::MouseEvent&)
{
    setFocusedItem(items.getChild(table.getSelectedRow()), false);
}

void ValueTreeTable::cellDoubleClicked(int row, int, const juce::MouseEvent&)
{
    setFocusedItem(items.getChild(row), true);
}

juce::String ValueTreeTable::getCellTextValue(int, int) const { return {}; }

juce::String ValueTreeTable::getCellLink(int, int) const { return {}; }

//==== Purchases ======================================================================================

void ValueTreeTable::purchase_clip(int id) { api.purchaseAudioClip(id); }

bool ValueTreeTable::purchase_QV_preset(int id) { return api.purchase_preset(id); }

//==== Paging and drags ===============================================================================

void ValueTreeTable::getMoreResults()
{
    auto* library = sharedData->getLibrary();
    // While the client's thread runs, further wheel and drag events must not ask for more pages.
    if (library == nullptr || library->api.isThreadRunning())
        return;
    library->api.nextPageOfSearchResults();
    // Going back to 0.95 drops below the 1.0 that isPagingGesture tests, so another page needs
    // another scroll to the bottom.
    table.setVerticalPosition(pagingPosition);
}

bool ValueTreeTable::isPagingGesture() const { return table.getVerticalPosition() >= 1.0; }

void ValueTreeTable::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    if (isPagingGesture())
        getMoreResults();
}

bool ValueTreeTable::beganOnHeaderOrScrollBar(const juce::MouseEvent& e) const
{
    // This is the component first hit, not the one listening. Resizing a column or moving a scroll
    // bar must not drag a file out.
    const auto* origin = e.originalComponent;
    const auto within = [origin](const juce::Component& c) {
        return c.isVisible() && (origin == &c || c.isParentOf(origin));
    };
    return within(table.getHeader()) || within(table.getVerticalScrollBar()) || within(table.getHorizontalScrollBar());
}

juce::String ValueTreeTable::linkOf(int row) const
{
    return StoreFormat::firstNotEmpty(items.getChild(row), { "path", "download_link", "preview_link" });
}

void ValueTreeTable::mouseDrag(const juce::MouseEvent& e)
{
    if (isPagingGesture())
    {
        getMoreResults();
        return;
    }
    // The table hears its cells' events and its own, so one gesture reaches here more than once.
    if (dragging || isDragAndDropActive() || e.getDistanceFromDragStart() < dragThreshold)
        return;
    if (beganOnHeaderOrScrollBar(e))
        return;
    const auto link = linkOf(table.getSelectedRow());
    if (StoreFormat::isWebAddress(link) || ! juce::File::isAbsolutePath(link))
        return;
    // Stays set until the next mouse down or up, so later events of this gesture do not start a
    // second drag.
    dragging = true;
    ExternalFileDrag::perform({ link });
}

juce::var ValueTreeTable::getDragSourceDescription(const juce::SparseSet<int>& rows)
{
    const auto link = linkOf(rows.isEmpty() ? table.getSelectedRow() : rows[0]);
    // A void description starts no drag inside the application, which leaves local files to
    // mouseDrag.
    return StoreFormat::isWebAddress(link) ? juce::var(link) : juce::var();
}
