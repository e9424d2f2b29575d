// What the waveform view accepts by drag and drop: files from the system, a file tree's selection, library
// items, paths and web addresses.
#include "ui/sampler/WaveformViewer.h"

#include "ui/sampler/DroppedAddress.h"

namespace
{
// The match is exact and case-sensitive: "drum" counts, "Drum" does not.
bool isLibraryItem(const juce::String& description) { return description == "Sample" || description == "drum"; }
} // namespace

// The flag takes effect in paintEdges, which draws the border and sets the copying cursor, so a
// repaint has to follow.
void WaveformViewer::setHover(bool on)
{
    dropHover = on;
    repaint();
}

// Every kind that itemDropped can load must pass here, or JUCE does not offer the drop. Library
// items pass too, though itemDropped loads nothing for them.
bool WaveformViewer::isInterestedInDragSource(const SourceDetails& details)
{
    const auto description = details.description.toString();
    return description == "File Tree" || isLibraryItem(description) || juce::File::isAbsolutePath(description)
           || juce::URL::isProbablyAWebsiteURL(description);
}

void WaveformViewer::itemDragEnter(const SourceDetails&) { setHover(true); }
void WaveformViewer::itemDragExit(const SourceDetails&) { setHover(false); }
void WaveformViewer::fileDragEnter(const juce::StringArray&, int, int) { setHover(true); }
void WaveformViewer::fileDragExit(const juce::StringArray&) { setHover(false); }

void WaveformViewer::filesDropped(const juce::StringArray& files, int, int)
{
    // Of several files the first is loaded and the rest are ignored; without a player the drop
    // just ends the hover.
    if (auto* player = getSampler(); player != nullptr && ! files.isEmpty())
        player->loadAudio(juce::File(files[0]));
    setHover(false);
}

void WaveformViewer::itemDropped(const SourceDetails& details)
{
    const auto description = details.description.toString();
    if (auto* player = getSampler(); player != nullptr && ! isLibraryItem(description))
    {
        if (description == "File Tree")
        {
            // The drag holds its source weakly, so a tree deleted meanwhile gives null here, as
            // does a source of another type.
            auto* tree = dynamic_cast<juce::FileTreeComponent*>(details.sourceComponent.get());
            if (tree != nullptr && tree->getNumSelectedFiles() > 0)
                player->loadAudio(tree->getSelectedFile(0));
        }
        else if (juce::File::isAbsolutePath(description))
        {
            player->loadAudio(juce::File(description));
        }
        else if (juce::URL::isProbablyAWebsiteURL(description))
        {
            const juce::URL address(description);
            // An empty File means that the address has no local place, and then nothing is loaded
            // or fetched.
            const auto local = DroppedAddress::toLocalFile(address);
            // An existing copy loads; a missing one is fetched, and the player loads it when it arrives.
            if (local.existsAsFile())
                player->loadAudio(local);
            else if (local != juce::File())
                player->getWebClient().download(address);
        }
    }
    // Undoes the copying cursor that paintEdges set during the hover.
    setMouseCursor(juce::MouseCursor::NormalCursor);
    setHover(false);
}
