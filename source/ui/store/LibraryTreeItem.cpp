/*
 * Wraps a node of the view's tree as a tree row and creates its sub-items only when it is opened.
 * The node supplies the name that identifies the row across rebuilds, the drag text and the
 * content of the row component.
 */
#include "ui/store/LibraryTreeItem.h"

#include "ui/store/CustomTreeComponent.h"
#include "ui/store/TreeViewSorter.h"

namespace
{
bool isPresetNode(const juce::ValueTree& node) { return node.getType().toString().equalsIgnoreCase("preset"); }
} // namespace

LibraryTreeItem::LibraryTreeItem(juce::ValueTree shown) : node(std::move(shown)) {}

LibraryTreeItem::~LibraryTreeItem() = default;

// Answers from the node, not from the sub-items, since those do not exist before the first
// opening. A preset stays a leaf even when its node has children.
bool LibraryTreeItem::mightContainSubItems() { return ! isPresetNode(node) && node.getNumChildren() > 0; }

juce::String LibraryTreeItem::getUniqueName() const
{
    // Ownership and the download link change with purchases; the name must stay so the openness stays.
    auto name = node.getType().toString();
    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto property = node.getPropertyName(i);
        if (property != juce::Identifier("owned") && property != juce::Identifier("download_link"))
            name << node[property].toString();
    }
    return name;
}

void LibraryTreeItem::itemOpennessChanged(bool isNowOpen)
{
    if (! isNowOpen || getNumSubItems() > 0 || isPresetNode(node))
        return;
    // The parent item takes ownership of each new item. The sorter decides the position, so the
    // order of the child nodes does not matter.
    for (const auto& child : node)
        addSubItemSorted(TreeViewSorter::getInstance(), new LibraryTreeItem(child));
}

std::unique_ptr<juce::Component> LibraryTreeItem::createItemComponent()
{
    // The tree view creates and drops row components as rows scroll in and out, so anything that
    // must last belongs in the node.
    return std::make_unique<CustomTreeComponent>(node);
}

juce::var LibraryTreeItem::getDragSourceDescription()
{
    if (node.hasProperty("path"))
        return node["path"].toString();
    if (node.hasProperty("identString"))
        return node["identString"].toString();
    return node.getType().toString();
}
