/*
 * Handles what the user does on a tree row: hovering, pressing, dragging, double-clicking, the
 * buttons and the administrators' menu. The row keeps little of its own; each action reads the
 * row's node afresh, takes the first non-empty property from a list in order of preference, and
 * hands it to the preview player, the drag container, the library or the view's active plug-in.
 * Deleting on the service runs from the menu's callback through deleteFromServer, which takes the
 * node out of the tree and then looks for the preset's file on disk. Missing services, plug-ins or
 * properties make an action do nothing.
 */
#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"
#include "framework/state/PresetFiles.h"
#include "framework/util/Folders.h"
#include "framework/util/ServiceAddress.h"
#include "online/LibraryManager.h"
#include "sampler/AudioPlayer.h"
#include "ui/store/CustomTreeComponent.h"
#include "ui/store/LibraryView.h"
#include "ui/store/StoreFormat.h"

namespace
{
// Keeps the end of a long text, where paths and links differ most: with a count of 20, a text of
// 25 characters loses its first 5, and one of 20 or fewer is returned whole.
juce::String lastChars(const juce::String& text, int count)
{
    return text.length() > count ? text.getLastCharacters(count) : text;
}

// Adds one line per property, disabled so that it informs but cannot be chosen. An invalid tree
// has no properties and adds nothing, so callers can pass the result of a failed lookup.
void addProperties(juce::PopupMenu& menu, const juce::ValueTree& tree, bool shorten)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName(i).toString();
        const auto value = tree[tree.getPropertyName(i)].toString();
        menu.addItem(name + ": " + (shorten ? lastChars(value, 20) : value), false, false, [] {});
    }
}

// The first file named exactly fileName below folder. Links are not followed, so a link inside the
// presets folder cannot lead the delete to a file elsewhere.
juce::File findPresetFile(const juce::File& folder, const juce::String& fileName)
{
    // An empty File stands for "not found" here and at the end; the caller's existsAsFile() turns
    // it into no deletion.
    if (fileName.isEmpty() || ! folder.isDirectory())
        return {};
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        if (file.getFileName() == fileName && file.isAChildOf(folder) && ! file.isSymbolicLink())
            return file;
    }
    return {};
}
} // namespace

void CustomTreeComponent::mouseEnter(const juce::MouseEvent&)
{
    // Passing true counts the child buttons as part of the row, so moving from the row onto one of
    // its buttons does not end the hover and hide the button under the pointer.
    if (isMouseOver(true))
    {
        hovered = true;
        repaint();
    }
}

void CustomTreeComponent::mouseExit(const juce::MouseEvent&)
{
    if (! isMouseOver(true))
    {
        hovered = false;
        repaint();
    }
}

juce::PopupMenu CustomTreeComponent::getAdminMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader(node.getType().toString());
    menu.addItem(1, "Delete");
    menu.addSeparator();
    if (node.hasProperty("id"))
    {
        juce::PopupMenu inLibrary;
        if (auto* library = sharedData->getLibrary())
        {
            // Held while the library's entry is looked up and its properties are read, so that the
            // samples cannot change halfway for code that takes the same lock.
            const juce::ScopedLock sl(library->getLock());
            addProperties(inLibrary, library->samples.getChildWithProperty("id", node["id"]), false);
        }
        menu.addSubMenu("MR in library", inLibrary);
        juce::PopupMenu assetMeta;
        addProperties(assetMeta, node.getChildWithName("asset"), true);
        menu.addSubMenu("ASSET META", assetMeta);
    }
    addProperties(menu, node, true);
    return menu;
}

void CustomTreeComponent::mouseDown(const juce::MouseEvent& e)
{
    if (sharedData->isUserAdmin() && (e.mods.isPopupMenu() || e.mods.isCtrlDown()))
    {
        // The menu is asynchronous and the row may be gone when it closes, hence the weak
        // reference. Result 1 is the id of "Delete"; a dismissed menu gives 0.
        getAdminMenu().showMenuAsync(juce::PopupMenu::Options(),
                                     [safe = juce::WeakReference<CustomTreeComponent>(this)](int result) {
                                         if (result == 1 && safe != nullptr)
                                             safe->deleteFromServer();
                                     });
        return;
    }
    preview();
}

void CustomTreeComponent::preview()
{
    // A local path comes before the links, so an entry that has its file is played from disk.
    const auto item = StoreFormat::firstNotEmpty(node, { "path", "download_link", "preview_link" });
    if (item.isEmpty())
        return;
    if (auto* player = sharedData->getPreviewPlayer())
        player->play(item);
}

void CustomTreeComponent::mouseDrag(const juce::MouseEvent& e)
{
    // The time of the press identifies the gesture: all moves of one press share it, so one press
    // starts at most one drag. A move of 4 pixels is still ignored, one of 5 starts it. The
    // gesture is recorded only once a description and a container are found, so a later move can
    // still try.
    const auto gesture = e.mouseDownTime.toMilliseconds();
    if (gesture == dragGesture || e.getDistanceFromDragStart() < dragThreshold)
        return;
    const auto description = StoreFormat::firstNotEmpty(node, { "path", "identString" });
    if (description.isEmpty())
        return;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (container == nullptr)
        return;
    dragGesture = gesture;
    lastDragDescription = description;
    container->startDragging(description, this, juce::ScaledImage(), true);
}

void CustomTreeComponent::mouseDoubleClick(const juce::MouseEvent&)
{
    auto* plugin = LibraryView::getActivePlugin();
    if (plugin == nullptr)
        return;
    const auto type = node.getType().toString();
    // A node counts as a preset by its type or by having a preset_name, whichever kind it is
    // otherwise.
    if (type.equalsIgnoreCase("preset") || node.hasProperty("preset_name"))
    {
        plugin->loadPreset(StoreFormat::firstNotEmpty(node, { "preset_name", "name" }), false);
    }
    else if (type.equalsIgnoreCase("effect"))
    {
        // The lookup gives null for an identifier the known list does not hold, for instance a
        // plug-in no longer listed; nothing is loaded then.
        if (auto description = sharedData->getKnownPluginList().getTypeForIdentifierString(
                node["identString"].toString()))
            plugin->loadEffect(std::move(description));
    }
}

void CustomTreeComponent::buttonClicked(juce::Button* button)
{
    auto* library = sharedData->getLibrary();
    if (library == nullptr)
        return;
    if (button == &deleteButton)
    {
        library->deleteItem(node);
    }
    else if (button == &downloadButton)
    {
        // Only the first non-empty link is considered. If it is not a web address, the later links
        // are not tried and the download goes by the entry's id, when it has one.
        const auto address = StoreFormat::firstNotEmpty(node,
                                                        { "installer_link_mac", "preview_link", "download_link" });
        if (StoreFormat::isWebAddress(address))
            library->downloadFile(juce::URL(address));
        else if (node.hasProperty("id"))
            library->api.downloadAudio((int) node["id"], {}, false);
    }
    else if (button == &buyButton && node.hasProperty("id"))
    {
        repaint();
    }
}

void CustomTreeComponent::removeFromLibrary()
{
    node.getParent().removeChild(node, nullptr);
    refreshUI();
}

void CustomTreeComponent::deleteFromServer()
{
    // Checked here as well as before the menu opens, because the method is public and can be
    // called without the menu.
    if (! sharedData->isUserAdmin())
        return;
    // The service identifies the administrator by the e-mail alone; it must authorise the delete itself.
    const auto presetName = node["preset_name"].toString();
    const auto url = juce::URL(ServiceAddress::endpoint("presets/delete/"))
                         .withParameter("id", node["id"].toString())
                         .withParameter("preset_name", presetName)
                         .withParameter("email", sharedData->getEmail());
    API_Adaptor client;
    client.makeAPICall(url, true);

    // Held here: removing the node may delete this row.
    juce::WeakReference<CustomTreeComponent> self(this);
    // Fetched before the node is removed. From the removal on, the row may no longer exist, so the
    // file step works with this pointer and the local presetName rather than with members.
    auto* plugin = LibraryView::getActivePlugin();
    node.getParent().removeChild(node, nullptr);
    if (self != nullptr)
        refreshUI();

    // The presets folder is derived from the plug-in's name, so without an active plug-in no file
    // is looked for.
    if (plugin == nullptr)
        return;
    // Only the preset of exactly this name: a name holding "*" or "?" is not a pattern.
    const auto folder = PresetFiles::pluginFolder(presetDir(), plugin->getName());
    if (const auto file = findPresetFile(folder, PresetFiles::fileNameFor(presetName)); file.existsAsFile())
        file.deleteFile();
}
