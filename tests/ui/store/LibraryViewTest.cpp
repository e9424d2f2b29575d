// The library tree: its top level, presets by pack, search, rows' drags, looks and deletes.
#include "StoreFixture.h"

#include "support/ReviewImages.h"
#include "ui/store/CustomTreeComponent.h"
#include "ui/store/LibraryView.h"

namespace
{
// Checks the library tree and its rows: grouping, search, drags, colours, deletes and the loading
// of presets. The fixture fills the plug-in's packs and presets and the library's samples and
// tracks before a view is made, and takes the samples and tracks out again at the end. Tests of
// the tree open items and search through a view, reading the result from the nodes behind the
// items. Tests of a row build one on a node of their own and call its mouse and button handlers
// directly.
juce::StringArray topLevelTypes(juce::TreeView& tree)
{
    juce::StringArray types;
    auto* root = tree.getRootItem();
    for (int i = 0; root != nullptr && i < root->getNumSubItems(); ++i)
        types.add(dynamic_cast<LibraryTreeItem*>(root->getSubItem(i))->getNode().getType().toString());
    return types;
}

// Gives the first top-level item whose node has this type, or null if there is none. The tree must
// already have a root.
juce::TreeViewItem* topLevel(juce::TreeView& tree, const juce::String& type)
{
    auto* root = tree.getRootItem();
    for (int i = 0; i < root->getNumSubItems(); ++i)
        if (dynamic_cast<LibraryTreeItem*>(root->getSubItem(i))->getNode().getType().toString() == type)
            return root->getSubItem(i);
    return nullptr;
}

// A child without a name gives an empty text, so the list keeps one entry for each child.
juce::StringArray childNames(const juce::ValueTree& node)
{
    juce::StringArray names;
    for (const auto& c : node)
        names.add(c["name"].toString());
    return names;
}
} // namespace

class LibraryTree : public StoreTest
{
protected:
    LibraryTree()
    {
        plugin.getPackTree().appendChild(item({ { "name", "Drums" }, { "producer", "Ann" } }, "pack"), nullptr);
        auto presets = plugin.getPresetsTree();
        presets.appendChild(item({ { "name", "Kick" }, { "pack", "Drums" } }, "preset"), nullptr);
        presets.appendChild(item({ { "name", "Lone" } }, "preset"), nullptr);
        presets.appendChild(item({ { "name", "Ghost" }, { "pack", "Nowhere" } }, "preset"), nullptr);
        // The library's trees are changed under its lock, here and in the destructor. It is held
        // to the end of the constructor, so the sample and the track appear together for anyone
        // else who takes the lock.
        const juce::ScopedLock sl(library().getLock());
        library().samples.appendChild(
            item({ { "title", "Snap" }, { "artist", "Bo" }, { "path", "/x/snap.wav" } }, "sample"), nullptr);
        library().tracks.appendChild(
            item({ { "title", "Song" }, { "artist", "Cy" }, { "path", "/x/song.wav" } }, "track"), nullptr);
    }

    ~LibraryTree() override
    {
        const juce::ScopedLock sl(library().getLock());
        library().samples.removeAllChildren(nullptr);
        library().tracks.removeAllChildren(nullptr);
    }
};

TEST_F(LibraryTree, TheTopLevelListsPresetsByPackThenEffectsTracksAndSamples)
{
    LibraryView view(&plugin);
    view.setSize(300, 400);
    EXPECT_EQ(topLevelTypes(view.getTree()), juce::StringArray({ "Presets", "Effects", "Tracks", "Samples" }));

    const auto presets = dynamic_cast<LibraryTreeItem*>(topLevel(view.getTree(), "Presets"))->getNode();
    // Kick names Drums, which is in the pack tree. Lone names no pack and Ghost names one that the
    // pack tree lacks, so both fall under "No Pack", in their original order.
    EXPECT_EQ(childNames(presets), juce::StringArray({ "Drums", "No Pack" }));
    EXPECT_EQ(childNames(presets.getChild(0)), juce::StringArray({ "Kick" }));
    EXPECT_EQ(childNames(presets.getChild(1)), juce::StringArray({ "Lone", "Ghost" }));

    // The nodes are complete from the start, as read above, but the items for them are not: there
    // are none before the opening and two after it.
    auto* presetsItem = topLevel(view.getTree(), "Presets");
    EXPECT_EQ(presetsItem->getNumSubItems(), 0) << "built at the first opening";
    presetsItem->setOpen(true);
    EXPECT_EQ(presetsItem->getNumSubItems(), 2);

    // A preset is a leaf even when its node has children.
    juce::ValueTree preset("Preset");
    preset.appendChild(juce::ValueTree("asset"), nullptr);
    LibraryTreeItem presetItem(preset);
    EXPECT_FALSE(presetItem.mightContainSubItems());
}

TEST_F(LibraryTree, ASearchFiltersACopyAndAnEmptyOneBringsBackTheTreeAsItWasOpen)
{
    LibraryView view(&plugin);
    view.setSize(300, 400);
    // Only Samples is opened, so the last checks can tell a restored state from a tree that comes
    // back all open or all closed.
    topLevel(view.getTree(), "Samples")->setOpen(true);

    view.searchFor("nothing matches this");
    EXPECT_EQ(view.getTree().getRootItem()->getNumSubItems(), 0);

    // Upper and lower case do not matter, and the search starts from the whole library, not from
    // the empty result before it. The match keeps the levels above it: Samples, then the artist
    // Bo, then Snap. Its group comes already opened.
    view.searchFor("snap");
    ASSERT_EQ(topLevelTypes(view.getTree()), juce::StringArray({ "Samples" }));
    const auto found = dynamic_cast<LibraryTreeItem*>(view.getTree().getRootItem()->getSubItem(0))->getNode();
    ASSERT_EQ(found.getNumChildren(), 1);
    EXPECT_EQ(found.getChild(0)["artist"].toString(), "Bo");
    EXPECT_EQ(found.getChild(0).getChild(0)["title"].toString(), "Snap");
    EXPECT_TRUE(view.getTree().getRootItem()->getSubItem(0)->isOpen());

    view.searchFor("");
    EXPECT_EQ(topLevelTypes(view.getTree()).size(), 4);
    EXPECT_TRUE(topLevel(view.getTree(), "Samples")->isOpen());
    EXPECT_FALSE(topLevel(view.getTree(), "Tracks")->isOpen());
}

TEST_F(LibraryTree, ARowDragsItsPathOrPlugInAndNothingWithoutEither)
{
    LibraryView view(&plugin);
    view.setSize(300, 400);
    // The row lives for one call only: it is placed in the view, dragged and asked for its
    // description, and it leaves the view when it is destroyed.
    const auto dragOf = [&](juce::ValueTree node) {
        CustomTreeComponent row(node);
        view.addAndMakeVisible(row);
        row.setBounds(0, 0, 200, 20);
        row.mouseDrag(eventOn(row, { 30, 5 }, {}, 1, { 5, 5 }));
        return row.getLastDragDescription();
    };
    EXPECT_EQ(dragOf(item({ { "title", "Snap" } }, "sample")), "");
    EXPECT_EQ(dragOf(item({ { "name", "Echo" }, { "identString", "VST3-Echo" } }, "effect")), "VST3-Echo");
    // With both present, the path wins over the plug-in's identifier.
    EXPECT_EQ(dragOf(item({ { "path", "/x/snap.wav" }, { "identString", "x" } }, "sample")), "/x/snap.wav");
    // The tree's own item answers by another rule than the row: with no properties at all it gives
    // its node's type.
    EXPECT_EQ(LibraryTreeItem(item({}, "Artist")).getDragSourceDescription().toString(), "Artist");
}

TEST_F(LibraryTree, TheTextColourTellsWhetherTheStoreClipIsHere)
{
    const auto text = juce::LookAndFeel::getDefaultLookAndFeel().findColour(StyleSheet::textColorId);

    // This clip has an id but no link and no path, which mixes the text colour half and half with
    // red.
    CustomTreeComponent missing(item({ { "title", "Far" }, { "id", 55 } }, "sample"));
    EXPECT_EQ(missing.updateLook(), text.interpolatedWith(juce::Colours::red, 0.5f));

    const auto link = service.endpoint("media/clip_one.wav");
    // The file is created empty, at the place where a download of this link would be stored.
    // Together with the owned mark that is enough for the green mix and for hiding the buy button.
    getLocalFileForDownload(link).create();
    CustomTreeComponent owned(
        item({ { "title", "Near" }, { "owned", true }, { "preview_link", link.toString(false) } }, "sample"));
    EXPECT_EQ(owned.updateLook(), text.interpolatedWith(juce::Colours::greenyellow, 0.5f));
    EXPECT_FALSE(owned.getBuyButton().isVisible());

    // A link whose file has not been downloaded, on a clip not marked as owned, dims the text to
    // 0.6 of its brightness and adds no tint.
    CustomTreeComponent absent(
        item({ { "title", "Gone" }, { "preview_link", service.endpoint("media/no.wav").toString(false) } }, "sample"));
    EXPECT_EQ(absent.updateLook(), text.withMultipliedBrightness(0.6f));

    // The label is the artist for an artist row and the node's type when there are no properties,
    // and a preset name goes before a plain name.
    EXPECT_EQ(CustomTreeComponent(item({ { "artist", "Bo" } }, "Artist")).getLabel(), "Bo");
    EXPECT_EQ(CustomTreeComponent(item({}, "Samples")).getLabel(), "Samples");
    EXPECT_EQ(CustomTreeComponent(item({ { "preset_name", "Warm" }, { "name", "x" } }, "thing")).getLabel(), "Warm");
}

TEST_F(LibraryTree, AnAdministratorsDeleteRemovesOnlyThePresetOfExactlyThatName)
{
    LibraryView view(&plugin);
    // In a file search "?" stands for any one character, so "Bass H?t" used as a pattern would
    // find "Bass Hit" too. With both files on disk, the test shows that the name is taken
    // literally.
    const auto wild = writePreset(userPluginFolder(), "User", "Bass H?t");
    const auto other = writePreset(userPluginFolder(), "User", "Bass Hit");
    juce::ValueTree parent("pack");
    auto node = item({ { "id", 12 }, { "preset_name", "Bass H?t" } }, "preset");
    parent.appendChild(node, nullptr);
    CustomTreeComponent row(node);

    row.mouseDown(eventOn(row, { 5, 5 }, juce::ModifierKeys::rightButtonModifier));
    // The call closes any open menu and tells whether there was one, so it serves as the test for
    // a menu.
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus()) << "no menu for other users";
    // Called directly, past the menu, to show that the delete itself also refuses other users.
    row.deleteFromServer();
    EXPECT_EQ(service.count("presets/delete/"), 0);
    EXPECT_TRUE(wild.existsAsFile());

    setAdmin(true);
    row.mouseDown(eventOn(row, { 5, 5 }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    // Lets the dismissed menu finish before the row is used again.
    pump(20);

    row.deleteFromServer();
    const auto sent = service.getRequests("presets/delete/");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fieldNames(), juce::StringArray({ "id", "preset_name", "email" }));
    EXPECT_EQ(sent[0].field("id"), "12");
    EXPECT_EQ(sent[0].field("preset_name"), "Bass H?t");
    EXPECT_EQ(sent[0].field("email"), adminEmail);
    // One delete removes three things: the preset on the service, its local file and its node in
    // the parent.
    EXPECT_FALSE(wild.existsAsFile());
    EXPECT_TRUE(other.existsAsFile());
    EXPECT_EQ(parent.getNumChildren(), 0);
}

TEST_F(LibraryTree, TheDeleteButtonLeavesAStoreClipsFileOutsideTheLibrarysFolders)
{
    // This file lies outside the library's folders, so removing the row must not take the file
    // with it.
    const auto outside = folders.getRoot().getChildFile("elsewhere/keep.wav");
    outside.create();
    juce::ValueTree parent("Artist");
    auto node = item({ { "id", 9 }, { "path", outside.getFullPathName() } }, "sample");
    parent.appendChild(node, nullptr);
    CustomTreeComponent row(node);
    row.setBounds(0, 0, 200, 20);
    // getComponentAt finds only visible components, so the row and its button are both shown by
    // hand.
    row.setVisible(true);
    row.getDeleteButton().setVisible(true);
    EXPECT_EQ(row.getComponentAt(row.getDeleteButton().getBounds().getCentre()), &row.getDeleteButton())
        << "the row's buttons take their own clicks";
    row.buttonClicked(&row.getDeleteButton());
    EXPECT_TRUE(outside.existsAsFile());
    EXPECT_EQ(parent.getNumChildren(), 0);
}

TEST_F(LibraryTree, ReviewImage)
{
    LibraryView view(&plugin);
    view.setSize(300, 260);
    topLevel(view.getTree(), "Presets")->setOpen(true);
    // The pack's item exists only once Presets has been opened, so the two openings cannot change
    // places.
    view.getTree().getRootItem()->getSubItem(0)->getSubItem(0)->setOpen(true);
    pump(50);
    EXPECT_TRUE(ReviewImages::write(render(view), "store-library-tree").existsAsFile());
}

TEST_F(LibraryTree, ADoubleClickOnAPresetRowLoadsItIntoTheViewsPlugin)
{
    writePreset(userPluginFolder(), "User", "Glass");
    LibraryView view(&plugin);
    // It has the same name as the stored preset but another type, so the type alone must keep it
    // from loading.
    CustomTreeComponent other(item({ { "name", "Glass" } }, "pack"));
    other.mouseDoubleClick(eventOn(other, { 5, 5 }, {}, 2));
    // A load would arrive later through messages, so the test waits before it concludes that none
    // came.
    pump(200);
    EXPECT_NE(plugin.getCurrentMetadata()["name"].toString(), "Glass") << "only preset rows load";

    // Neither row is a child of the view, so the plug-in cannot be reached through the row's
    // parents.
    CustomTreeComponent row(item({ { "name", "Glass" } }, "preset"));
    row.mouseDoubleClick(eventOn(row, { 5, 5 }, {}, 2));
    EXPECT_TRUE(pumpMessagesUntil([this] { return plugin.getCurrentMetadata()["name"].toString() == "Glass"; }));
}
