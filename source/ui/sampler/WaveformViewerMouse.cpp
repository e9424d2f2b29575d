// Playing and scrubbing with the mouse, the drag of the loaded file out of the view, and the administrators'
// metadata menu.
#include "ui/sampler/WaveformViewer.h"

#include "framework/shared/MySharedData.h"

namespace
{
// One hook shared by all views, created on the first call. It is returned by reference so that
// setDragOutStarter can swap it in place.
WaveformViewer::DragOutStarter& dragOutHook()
{
    static WaveformViewer::DragOutStarter starter;
    return starter;
}

// An installed starter replaces the system's drag completely. In the fallback, false tells the
// system that the file may be copied but not moved.
void startDragOut(const juce::String& path)
{
    if (auto& starter = dragOutHook())
        starter(path);
    else
        juce::DragAndDropContainer::performExternalDragDropOfFiles({ path }, false);
}

juce::String itemText(const juce::ValueTree& tree, int i)
{
    const auto name = tree.getPropertyName(i);
    return name.toString() + ": " + tree[name].toString();
}
} // namespace

// After the swap the parameter holds the previous starter, which goes back to the caller so that
// it can be restored later.
WaveformViewer::DragOutStarter WaveformViewer::setDragOutStarter(DragOutStarter starter)
{
    std::swap(dragOutHook(), starter);
    return starter;
}

// Child trees become submenus titled with their type, and the tree's own properties follow below
// the separator. The items are disabled because they are there to be read. The menu opens
// asynchronously, so mouseDown carries on at once.
void WaveformViewer::showMetadataMenu(SamplePlayer& player)
{
    const auto metadata = player.getCurrentMetadata();
    juce::PopupMenu menu;
    for (const auto& child : metadata)
    {
        juce::PopupMenu sub;
        for (int i = 0; i < child.getNumProperties(); ++i)
            sub.addItem(itemText(child, i), false, false, nullptr);
        menu.addSubMenu(child.getType().toString(), sub);
    }
    menu.addSeparator();
    for (int i = 0; i < metadata.getNumProperties(); ++i)
        menu.addItem(itemText(metadata, i), false, false, nullptr);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this));
}

void WaveformViewer::mouseDown(const juce::MouseEvent& e)
{
    auto* player = getSampler();
    if (player == nullptr)
        return;

    if ((e.mods.isPopupMenu() || e.mods.isCtrlDown()) && sharedData->isUserAdmin())
        showMetadataMenu(*player);

    // Each press with a player arms the drag-out anew; mouseDrag sets the flag once it has started
    // one.
    draggedOut = false;
    if (! hasDrawableClip())
        return;
    player->setScratching(true);
    const double length = clipLength();
    // The pixel is mapped through the visible window to a clip position. With width 400, x 100,
    // length 1000, start 0.5 and visible width 0.25, f is 0.25 and play starts at 562.
    const auto f = (double) e.position.x / (double) std::max(1, getWidth());
    player->play((int) (length * ((double) visibleStart + (double) visibleWidth * f)), 1.0f, false);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    player->focus();
}

void WaveformViewer::mouseDrag(const juce::MouseEvent& e)
{
    auto* player = getSampler();
    // Events of child components carry positions relative to the child, which would give a wrong
    // place in the clip.
    if (player == nullptr || e.eventComponent != this || ! hasDrawableClip())
        return;

    // Returning here also keeps scrubTarget where it was while the file is being dragged out.
    if (player->isPresetOwned() && ! contains(e.getPosition()) && e.getDistanceFromDragStart() > dragOutDistance)
    {
        // One drag per press: the system's drag takes the mouse from here on.
        if (! draggedOut)
            startDragOut(player->getLoadedFilePath());
        draggedOut = true;
        return;
    }

    const double length = clipLength();
    const auto f = (double) e.position.x / (double) std::max(1, getWidth());
    scrubTarget = length * ((double) visibleStart + (double) visibleWidth * f);
    // A sound that ran out during the drag starts again at the pointer.
    if (! player->isPlaying())
        player->play((int) scrubTarget, 1.0f, false);
}

void WaveformViewer::mouseUp(const juce::MouseEvent& e)
{
    auto* player = getSampler();
    if (player == nullptr || e.eventComponent != this || ! hasDrawableClip())
        return;

    // Sets the frequency parameter back to 1 when the scrub ends.
    if (auto* freq = player->getMidiParam(SamplePlayer::freqParam))
        freq->setParamValue(1.0f);
    // Negative stands for no target, since 0 is a valid position at the clip's start.
    scrubTarget = -1.0;
    player->setScratching(false);
    if (player->isPlaying())
        return;

    // A shot shorter than the press has ended: play it once more from where the mouse let go.
    const double length = clipLength();
    const auto f = (double) e.position.x / (double) std::max(1, getWidth());
    player->play((int) (length * ((double) visibleStart + (double) visibleWidth * f)), 1.0f, false);
    // The button is already up, so the replayed shot is released straight away.
    player->releaseSample();
}

void WaveformViewer::mouseExit(const juce::MouseEvent&)
{
    dropHover = false;
    setMouseCursor(juce::MouseCursor::NormalCursor);
}
