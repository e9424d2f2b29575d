/*
 * Draws one row of the library tree and decides which of its buttons are on show. The label and
 * icon are picked from the node's type and properties when the row is built, before it reaches the
 * screen. Each paint then works out the file the row should have on disk, and from it the colour
 * and the buttons. That lookup uses the node first and the shared library second, so the row
 * follows downloads and purchases at its next repaint.
 */
#include "ui/store/CustomTreeComponent.h"

#include "framework/shared/MySharedData.h"
#include "framework/util/SharedHelpers.h"
#include "online/LibraryManager.h"
#include "sampler/AudioPlayer.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
StyleSheet* sheetOf(juce::Component& c) { return dynamic_cast<StyleSheet*>(&c.getLookAndFeel()); }

void giveImages(juce::DrawableButton& button, const juce::DrawablePath& normal, const juce::DrawablePath& over,
                const juce::DrawablePath& on)
{
    // The two empty places are the pressed and disabled pictures, for which the button falls back
    // on the others.
    button.setImages(&normal, &over, nullptr, nullptr, &on);
}
} // namespace

CustomTreeComponent::CustomTreeComponent(juce::ValueTree shown) : node(std::move(shown))
{
    node.addListener(this);
    setWantsKeyboardFocus(true);
    // The buttons take their own clicks: a row that kept them would leave delete and download dead.
    setInterceptsMouseClicks(true, true);
    setFocusContainerType(juce::Component::FocusContainerType::focusContainer);
    if (auto* sheet = sheetOf(*this))
    {
        giveImages(deleteButton, sheet->closeIcon, sheet->closeIcon, sheet->closeIcon);
        giveImages(downloadButton, sheet->folderPlusIcon, sheet->folderPlusIcon, sheet->folderPlusIcon);
        // Hovering swaps the lock for the blocked picture; the other two buttons look the same in
        // these states.
        giveImages(buyButton, sheet->lockIcon, sheet->blockedIcon, sheet->lockIcon);
    }
    for (auto* button : { &deleteButton, &downloadButton, &buyButton })
    {
        button->addListener(this);
        addChildComponent(button);
    }
    // The size gives resized something to lay out. It does not stop refreshUI below, since a row
    // under construction is not yet in a window.
    setSize(100, 20);
    refreshUI();
}

CustomTreeComponent::~CustomTreeComponent()
{
    node.removeListener(this);
    for (auto* button : { &deleteButton, &downloadButton, &buyButton })
        button->removeListener(this);
}

void CustomTreeComponent::refreshUI()
{
    // The row takes its label and icon before it is first shown; a row on screen keeps them.
    if (getWidth() >= 1 && getHeight() >= 1 && getPeer() != nullptr)
        return;
    // These colours are a base: they last where no style is found or where only the icon's shape
    // is taken over.
    icon.setStrokeThickness(2.0f);
    icon.setFill(findColour(StyleSheet::panelColorId));
    icon.setStrokeFill(findColour(StyleSheet::outlineColorId));
    chooseLabelAndIcon();
}

void CustomTreeComponent::chooseLabelAndIcon()
{
    auto* sheet = sheetOf(*this);
    const auto type = node.getType().toString();
    const auto text = [this](const char* key, const juce::String& fallback) {
        return node.hasProperty(key) ? node[key].toString() : fallback;
    };
    // A folder is the picture for types that pick no other. Without the application's style there
    // is no source at all, and the icon keeps its empty shape.
    const juce::DrawablePath* source = sheet != nullptr ? &sheet->folderShapeIcon : nullptr;
    bool pathOnly = false;
    const auto pick = [&](juce::DrawablePath StyleSheet::*member) {
        if (sheet != nullptr)
            source = &(sheet->*member);
    };

    // The order decides, because several tests look for a word anywhere in the type:
    // "InstrumentPack" is taken as an instrument and never gets as far as the pack test.
    if (type.equalsIgnoreCase("Artist"))
    {
        label = node["artist"].toString();
    }
    else if (type.containsIgnoreCase("Sample"))
    {
        label = text("title", "Samples");
        pick(&StyleSheet::playIcon);
    }
    else if (type.containsIgnoreCase("Track"))
    {
        label = text("title", "Tracks");
        pick(&StyleSheet::listIcon);
    }
    else if (type.containsIgnoreCase("instrument"))
    {
        label = text("name", "Instruments");
        pick(&StyleSheet::keyboardIcon);
    }
    else if (type.containsIgnoreCase("effect"))
    {
        label = text("name", "Effects");
        pick(&StyleSheet::starIcon);
    }
    else if (type.equalsIgnoreCase("PresetPack") || type.equalsIgnoreCase("pack"))
    {
        label = node["name"].toString();
        pick(&StyleSheet::layersIcon);
    }
    else if (type.equalsIgnoreCase("Preset") || node.hasProperty("preset_name"))
    {
        label = text("preset_name", node["name"].toString());
        // An owned preset takes only the outline of the tick and keeps the base colours; one not
        // owned keeps the folder.
        if ((bool) node["owned"])
        {
            pick(&StyleSheet::tickIcon);
            pathOnly = true;
        }
    }
    else if (node.hasProperty("name"))
    {
        label = node["name"].toString();
    }
    else if (node.hasProperty("title"))
    {
        label = node["title"].toString();
        pick(&StyleSheet::playIcon);
    }
    else
    {
        label = type;
    }

    // Past this point the style is known to exist, because the source can only point into it; the
    // artist case below depends on that.
    if (source == nullptr)
        return;
    icon.setPath(source->getPath());
    if (pathOnly)
        return;
    icon.setFill(source->getFill());
    icon.setStrokeFill(type.equalsIgnoreCase("Artist") ? sheet->uploadIcon.getStrokeFill() : source->getStrokeFill());
}

void CustomTreeComponent::resized()
{
    // With a row of 100 by 20 each button is 16 wide: delete starts at 84, and download and buy
    // share the place at 68.
    const auto s = getHeight() - 4;
    deleteButton.setBounds(getWidth() - s, 2, s, s);
    downloadButton.setBounds(getWidth() - 2 * s, 2, s, s);
    buyButton.setBounds(getWidth() - 2 * s, 2, s, s);
}

// Gives the file where the item's preview would be stored, whether or not it exists, or an empty
// file when no link is known. The asset's link comes first, then the node's own, then that of the
// library's clip with the same id. The flag is raised only when a library is there and lacks the
// clip.
juce::File CustomTreeComponent::expectedLocalFile(bool& clipMissing) const
{
    clipMissing = false;
    const auto localOf = [](const juce::String& link) { return getLocalFileForDownload(juce::URL(link)); };
    // A missing asset child gives an invalid tree whose properties read as empty, so no test for
    // the child is needed.
    if (const auto link = node.getChildWithName("asset")["preview_link"].toString(); link.isNotEmpty())
        return localOf(link);
    if (const auto link = node["preview_link"].toString(); link.isNotEmpty())
        return localOf(link);
    const int id = node.getProperty("id", -1);
    if (id == -1)
        return {};
    // Looked up without asking the service: a paint must not send a request for every row it draws.
    juce::String link;
    if (auto* library = sharedData->getLibrary())
    {
        // The lock is held while the clip is searched and its link read. The link is copied out,
        // and the file is worked out after the lock is released.
        const juce::ScopedLock sl(library->getLock());
        const auto clip = library->samples.getChildWithProperty("id", id);
        clipMissing = ! clip.isValid();
        link = clip["preview_link"].toString();
    }
    return link.isNotEmpty() ? localOf(link) : juce::File();
}

// Sets the buttons for the current hover state and returns the colour for icon and label. It runs
// inside paint, so a change of hover needs a repaint before the buttons follow.
juce::Colour CustomTreeComponent::updateLook()
{
    deleteButton.setVisible(node.getNumProperties() > 0 && hovered);
    downloadButton.setVisible(node.hasProperty("installer_link_mac") && hovered);
    // Hidden first, so that the early return and the branch for a missing file need not deal with
    // it.
    buyButton.setVisible(false);

    auto colour = findColour(StyleSheet::textColorId);
    bool clipMissing = false;
    const auto local = expectedLocalFile(clipMissing);
    // A mix of half red marks an id the library does not know; later steps blend into this colour
    // and do not replace it, except for playing.
    if (clipMissing)
        colour = colour.interpolatedWith(juce::Colours::red, 0.5f);
    // Without a known file the row counts as neither downloaded nor absent, and the remaining
    // steps have nothing to compare.
    if (local == juce::File())
        return colour;

    if (local.existsAsFile())
    {
        const auto owned = (bool) node["owned"];
        // A file on disk tints the row: yellow-green when owned, gold when it is there but still
        // to be bought, in which case hovering offers the purchase.
        colour = colour.interpolatedWith(owned ? juce::Colours::greenyellow : juce::Colours::goldenrod, 0.5f);
        buyButton.setVisible(! owned && hovered);
    }
    else
    {
        colour = colour.withMultipliedBrightness(0.6f);
        const int id = node.getProperty("id", -1);
        // Downloading is offered only if there is an id or a link to fetch by.
        if (id != -1 || node.hasProperty("download_link") || node.hasProperty("preview_link"))
            downloadButton.setVisible(hovered);
    }
    // Playing wins over the other colours. The comparison is with the local path, so a preview
    // running from a web address does not mark the row.
    if (const auto* player = sharedData->getExistingPreviewPlayer();
        player != nullptr && player->isPlaying() && player->getPlayingItem() == local.getFullPathName())
        colour = juce::Colours::green;
    return colour;
}

void CustomTreeComponent::paint(juce::Graphics& g)
{
    auto background = findColour(StyleSheet::panelColorId);
    if (hovered || isMouseOver(true))
        background = background.withMultipliedBrightness(1.5f);
    g.fillAll(background);

    // Must come before the drawing, as both icon and label use its colour. The icon's outline from
    // the style is replaced by it at each paint.
    const auto colour = updateLook();
    // At a height of 20 the icon is 12 square, and the label starts at 20. The limits at 0 keep a
    // very small row from giving negative sizes.
    const auto s = juce::jmax(0, getHeight() - 8);
    icon.setStrokeFill(colour);
    icon.drawWithin(g, { 4.0f, 4.0f, (float) s, (float) s }, juce::RectanglePlacement::stretchToFit, 0.7f);
    g.setColour(colour);
    g.setFont(StyleSheet::getFont({ 12.0f, juce::Font::plain }, StyleSheet::standardKerning));
    g.drawText(label, s + 8, 0, juce::jmax(0, getWidth() - s - 8), getHeight(), juce::Justification::centredLeft, true);
}
