/*
 * Builds the library tree as plain value trees first, one per category, and wraps each in an item
 * under a hidden root; deeper items come from those nodes when rows are opened. Two roots are
 * kept, one for the full tree and one for the latest search, and the tree view points at one of
 * them without owning it. A root must therefore be detached from the view before it is replaced or
 * destroyed. A refresh saves the openness, rebuilds everything and restores the openness by the
 * items' unique names.
 */
#include "ui/store/LibraryView.h"

#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "online/LibraryManager.h"
#include "ui/store/TreeViewSorter.h"

namespace
{
// Weak, so that rows asking for the active plug-in get null once it has been deleted instead of a
// dangling pointer.
juce::WeakReference<InternalPlugin>& activePlugin()
{
    static juce::WeakReference<InternalPlugin> plugin;
    return plugin;
}

// Looks at the text of each property, not only the name, and ignores case.
bool matches(const juce::ValueTree& node, const juce::String& text)
{
    for (int i = 0; i < node.getNumProperties(); ++i)
        if (node[node.getPropertyName(i)].toString().containsIgnoreCase(text))
            return true;
    return false;
}

// Adds to result at most one child: node filtered down to the entries that match, with the branches
// that lead to them.
void collectMatches(const juce::ValueTree& node, const juce::String& text, juce::ValueTree& result)
{
    // Children are tried first, so a branch with matching entries keeps only those. Searching
    // "bass", a pack "Bass" holding "Bass 1" and "Kick" keeps just "Bass 1"; if it held only
    // "Kick", nothing below would match and the pack itself would, so it is copied whole.
    if (node.getNumChildren() > 0)
    {
        juce::ValueTree found(node.getType());
        for (const auto& child : node)
            collectMatches(child, text, found);
        if (found.getNumChildren() > 0)
        {
            found.copyPropertiesFrom(node, nullptr);
            result.appendChild(found, nullptr);
            return;
        }
    }
    if (matches(node, text))
        result.appendChild(node.createCopy(), nullptr);
}
} // namespace

InternalPlugin* LibraryView::getActivePlugin() { return activePlugin().get(); }

LibraryView::LibraryView(InternalPlugin* shownPlugin)
    : tree(std::make_unique<CustomTree>()), library(sharedData->getLibrary()), plugin(shownPlugin)
{
    // A view made without a plug-in leaves the previous active one in place.
    if (plugin != nullptr)
        activePlugin() = plugin;
    addAndMakeVisible(*tree);
    tree->setIndentSize(12);
    setOpaque(true);
    setName("Lib Tree View");
    addMouseListener(this, true);
    if (library != nullptr)
        library->addChangeListener(this);
    buildTreeView();
}

LibraryView::~LibraryView()
{
    if (library != nullptr)
        library->removeChangeListener(this);
    removeMouseListener(this);
    // The view does not own its root item, so it lets go of it before the items are destroyed.
    tree->setRootItem(nullptr);
}

void LibraryView::show(LibraryTreeItem* root)
{
    tree->setRootItem(root);
    // Hiding the root also makes the tree view open it, so the categories show even though items
    // are closed by default.
    tree->setRootItemVisible(false);
    tree->setMultiSelectEnabled(false);
    tree->setDefaultOpenness(false);
}

// Needs a plug-in; buildTreeView calls it only when there is one.
juce::ValueTree LibraryView::buildPresets()
{
    juce::ValueTree presets("Presets");
    const auto packTree = plugin->getPackTree(true);
    for (const auto& pack : packTree)
    {
        juce::ValueTree node("pack");
        // Copies the pack's properties but not its children; the presets are sorted in below.
        node.copyPropertiesFrom(pack, nullptr);
        presets.appendChild(node, nullptr);
    }
    juce::ValueTree noPack("pack");
    noPack.setProperty("name", "No Pack", nullptr);
    presets.appendChild(noPack, nullptr);

    for (const auto& preset : plugin->getPresetsTree())
    {
        // Packs are found by name. A preset with no pack, or one naming a pack that is not in the
        // list, goes to noPack, which is a handle on the node already appended, so additions to it
        // show up in presets. Presets are copied because a node can have only one parent.
        auto home = preset.hasProperty("pack") ? presets.getChildWithProperty("name", preset["pack"])
                                               : juce::ValueTree();
        (home.isValid() ? home : noPack).appendChild(preset.createCopy(), nullptr);
    }
    return presets;
}

juce::ValueTree LibraryView::byArtist(const juce::ValueTree& entries, const juce::Identifier& type)
{
    juce::ValueTree result(type);
    // Keeps the library's entries from changing while they are walked and copied; the copies are
    // then used without the lock.
    const juce::ScopedLock sl(library->getLock());
    for (const auto& entry : entries)
    {
        const auto artist = entry["artist"].toString();
        juce::ValueTree folder;
        // Finds the folder already made for this artist. Entries by A, B and A give two folders, A
        // with two entries and B with one; entries without an artist share one folder with an
        // empty name.
        for (const auto& existing : result)
            if (existing["artist"].toString() == artist)
                folder = existing;
        if (! folder.isValid())
        {
            folder = juce::ValueTree("Artist");
            folder.setProperty("artist", artist, nullptr);
            result.appendChild(folder, nullptr);
        }
        folder.appendChild(entry.createCopy(), nullptr);
    }
    return result;
}

juce::ValueTree LibraryView::buildEffects()
{
    juce::ValueTree effects("Effects");
    for (const auto& type : sharedData->getKnownPluginList().getTypes())
    {
        if (type.isInstrument)
            continue;
        juce::ValueTree entry("effect");
        entry.setProperty("name", type.name, nullptr);
        entry.setProperty("identString", type.createIdentifierString(), nullptr);
        effects.addChild(entry, 0, nullptr);
    }
    return effects;
}

void LibraryView::buildTreeView()
{
    // Keeps a build set off from within a build from replacing the root that is being filled; the
    // scope guard clears the flag on each way out.
    if (building)
        return;
    building = true;
    const juce::ScopeGuard done { [this] { building = false; } };

    // Detached first, because the next line destroys the old root and its items.
    tree->setRootItem(nullptr);
    fullRoot = std::make_unique<LibraryTreeItem>(juce::ValueTree("library"));
    show(fullRoot.get());
    auto& sorter = TreeViewSorter::getInstance();
    const auto add = [&](juce::ValueTree node) { fullRoot->addSubItemSorted(sorter, new LibraryTreeItem(node)); };

    if (plugin != nullptr)
        add(buildPresets());
    if (library != nullptr && showAudio)
    {
        add(byArtist(library->samples, "Samples"));
        add(byArtist(library->tracks, "Tracks"));
    }
    // Instruments are not listed, so only the effects can get an item.
    if (const auto effects = buildEffects(); effects.getNumChildren() > 0)
        add(effects);

    // Must follow the adding of the items, since the saved state is matched against them. Opening
    // a row creates its sub-items, so nested rows can be restored too.
    if (openness != nullptr)
        tree->restoreOpennessState(*openness, true);
}

void LibraryView::refreshView()
{
    // Read before the rebuild destroys the items that hold the openness.
    openness = tree->getOpennessState(true);
    buildTreeView();
}

void LibraryView::searchFor(juce::String text)
{
    if (text.isEmpty())
    {
        // The full root is kept during a search, so returning to it needs no rebuild and its open
        // rows stay open.
        show(fullRoot.get());
        return;
    }
    tree->setRootItem(nullptr);
    searchRoot = std::make_unique<LibraryTreeItem>(juce::ValueTree("search"));
    for (int i = 0; i < fullRoot->getNumSubItems(); ++i)
    {
        const auto* item = dynamic_cast<LibraryTreeItem*>(fullRoot->getSubItem(i));
        if (item == nullptr)
            continue;
        const auto node = item->getNode();
        // A temporary parent that receives at most one child, the filtered category; a category
        // without a match leaves it empty and is left out.
        juce::ValueTree result(node.getType());
        collectMatches(node, text, result);
        if (result.getNumChildren() > 0)
            searchRoot->addSubItemSorted(TreeViewSorter::getInstance(), new LibraryTreeItem(result.getChild(0)));
    }
    show(searchRoot.get());
    // Opens the categories only, which creates their sub-items; folders further down stay closed
    // until the user opens them.
    for (int i = 0; i < searchRoot->getNumSubItems(); ++i)
        searchRoot->getSubItem(i)->setOpen(true);
}

void LibraryView::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (isShowing())
        refreshView();
}

void LibraryView::paint(juce::Graphics& g) { g.fillAll(findColour(StyleSheet::backgroundColorId)); }

void LibraryView::resized() { tree->setBounds(4, 4, getWidth() - 8, getHeight() - 8); }
