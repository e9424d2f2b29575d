/*
 * Draws one row and handles its mouse input. A press near the left edge starts a preview, a longer
 * movement starts a drag, and leaving the row starts a timer that steps hoverFade while paint
 * turns it into brightness. The node can change on other threads, so its text is read under
 * searchLock, and the player and the drag are called after that lock is released.
 */
#include "ui/browser/SearchColsPresetItem.h"

#include "framework/shared/MySharedData.h"
#include "framework/util/FileExtensions.h"
#include "framework/util/SharedHelpers.h"
#include "sampler/AudioPlayer.h"
#include "ui/browser/AssetURL.h"
#include "ui/browser/SearchLayout.h"

namespace
{
juce::String labelOf(const juce::ValueTree& node)
{
    return node.hasProperty("title") ? node["title"].toString() : node["name"].toString();
}

juce::Font rowFont(float height)
{
    return StyleSheet::getFont({ height, juce::Font::plain }, StyleSheet::standardKerning);
}

bool isAudioFile(const juce::File& file) { return file.existsAsFile() && audio_exts.contains(file.getFileExtension()); }
} // namespace

// The label is the component's name too, so a report of the window lists the rows by what they show.
SearchCols::PresetColumn::PresetItem::PresetItem(juce::ValueTree row) : rowNode(std::move(row))
{
    const juce::ScopedLock sl(SearchLayout::searchLock);
    setName(labelOf(rowNode));
}

SearchCols::PresetColumn::PresetItem::~PresetItem() { stopTimer(); }

void SearchCols::PresetColumn::PresetItem::setNode(juce::ValueTree row)
{
    rowNode = std::move(row);
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        setName(labelOf(rowNode));
    }
    repaint();
}

juce::String SearchCols::PresetColumn::PresetItem::getDragDescription() const
{
    const juce::ScopedLock sl(SearchLayout::searchLock);
    // The first key with text wins. A missing property converts to an empty string, so it is
    // passed over like an empty one.
    for (const auto* key : { "path", "download_link", "preview_link" })
        if (const auto text = rowNode[key].toString(); text.isNotEmpty())
            return text;
    return {};
}

void SearchCols::PresetColumn::PresetItem::mouseDown(const juce::MouseEvent& e)
{
    // Each press allows one new drag; mouseDrag sets the flag again once it has begun one.
    dragStarted = false;
    if (e.getMouseDownX() < 20)
        preview();
}

void SearchCols::PresetColumn::PresetItem::preview()
{
    juce::File file;
    juce::URL url;
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        const auto path = rowNode["path"].toString();
        // juce::File expects an absolute path, so for other text the file stays empty and fails
        // the isAudioFile test below.
        if (juce::File::isAbsolutePath(path))
            file = juce::File(path);
        url = getAssetURL(rowNode);
    }
    // The extension is compared with case, so "LOOP.WAV" falls back to the address's local copy.
    if (! isAudioFile(file))
        file = getLocalFileForDownload(url);

    // A local file is preferred to the address. When neither is there, the player is left as it
    // is.
    if (auto* player = sharedData->getPreviewPlayer())
    {
        if (isAudioFile(file))
            player->play(file.getFullPathName());
        else if (! url.isEmpty())
            player->play(url);
    }
    repaint();
}

void SearchCols::PresetColumn::PresetItem::mouseDrag(const juce::MouseEvent& e)
{
    // Drag events keep coming while the button is held, so without the flag each one past the
    // threshold would start another drag.
    if (dragStarted || e.getDistanceFromDragStart() < dragThreshold)
        return;
    dragStarted = true;

    juce::String label;
    {
        const juce::ScopedLock sl(SearchLayout::searchLock);
        label = labelOf(rowNode);
    }
    lastDragDescription = getDragDescription();
    // The final true lets the drag reach other JUCE windows, not just this one.
    startDragging(lastDragDescription, this, juce::ScaledImage(makeDragImage(label), 1.0), true);
}

juce::Image SearchCols::PresetColumn::PresetItem::makeDragImage(const juce::String& label)
{
    // An RGB image has no transparency and is cleared to black here, so the corners outside the
    // rounded panel stay black.
    juce::Image image(juce::Image::RGB, 200, 20, true);
    juce::Graphics g(image);
    const auto panel = findColour(StyleSheet::panelColorId);
    const juce::Rectangle<float> area(0.0f, 0.0f, 200.0f, 20.0f);

    g.setColour(panel);
    g.fillRoundedRectangle(area.reduced(1.0f), 4.0f);
    g.setGradientFill(juce::ColourGradient(panel.withMultipliedBrightness(1.35f), 40.0f, 4.0f,
                                           panel.withMultipliedBrightness(0.75f).withRotatedHue(200.0f / 15000.0f),
                                           180.0f, 18.0f, true));
    g.drawRoundedRectangle(area.reduced(1.5f), 4.0f, 1.5f);
    g.drawRoundedRectangle(area.reduced(0.75f), 4.0f, 1.5f);
    g.setColour(findColour(StyleSheet::textColorId));
    g.setFont(rowFont(12.0f));
    g.drawText(label, juce::Rectangle<int>(4, 4, 192, 12), juce::Justification::centredLeft, true);
    g.setColour(findColour(StyleSheet::raisedColorId));
    g.drawRect(image.getBounds(), 1);
    return image;
}

void SearchCols::PresetColumn::PresetItem::timerCallback()
{
    if (hoverFade < 50)
    {
        // Fifty steps at 10 milliseconds make the fade last about half a second; the tick after
        // the last step stops the timer.
        ++hoverFade;
        repaint();
    }
    else
    {
        stopTimer();
    }
}

void SearchCols::PresetColumn::PresetItem::mouseExit(const juce::MouseEvent&)
{
    // The hover brightness fades out once the pointer has left, not while it rests on the row.
    hoverFade = 0;
    startTimer(10);
}

bool SearchCols::PresetColumn::PresetItem::isPlayingThisRow() const
{
    auto* player = sharedData->getExistingPreviewPlayer();
    if (player == nullptr || ! player->isPlaying())
        return false;
    auto node = rowNode;
    const auto url = getAssetURL(node);
    const auto item = player->getPlayingItem();
    if (url.isEmpty())
        return false;
    // preview can hand the player an address or a file path, so both forms are compared: the
    // address without and with its parameters, then the path of its local copy. That copy is
    // looked up only when the playing item is itself an absolute path.
    return item.equalsIgnoreCase(url.toString(false)) || item.equalsIgnoreCase(url.toString(true))
           || (juce::File::isAbsolutePath(item)
               && item.equalsIgnoreCase(getLocalFileForDownload(url).getFullPathName()));
}

void SearchCols::PresetColumn::PresetItem::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (w < 30 || h < 10)
        return;

    refreshColors();
    // Held to the end of paint, because the node is read from the stripe down to the tags. The
    // lock is re-entrant, so code called from here may take it again.
    const juce::ScopedLock sl(SearchLayout::searchLock);

    auto background = findColour(StyleSheet::panelColorId).withMultipliedLightness(0.75f);
    // Selection wins over hover, and hover over the fade.
    if (selected)
    {
        background = background.withMultipliedBrightness(2.0f);
    }
    else if (isMouseOver(true))
    {
        background = background.withMultipliedBrightness(1.5f);
        hoverFade = 0;
    }
    else if (hoverFade < 50)
    {
        // Falls from the hover factor to the plain one: step 25 gives 1.5 - 0.25 = 1.25, and step
        // 50 would give 1.0, so the end of the fade shows no jump.
        background = background.withMultipliedBrightness(1.5f - 0.5f * float(hoverFade) / 50.0f);
    }
    // Stripes follow the node's index in its parent, not the row's position on screen, so children
    // that are not shown count as well. A node without a parent gets no stripe.
    if (const auto parent = rowNode.getParent(); parent.isValid() && parent.indexOf(rowNode) % 2 == 0)
        background = background.withMultipliedBrightness(0.75f);
    g.fillAll(background);

    const auto text = findColour(StyleSheet::textColorId);
    int labelX = 4;
    auto* sheet = dynamic_cast<StyleSheet*>(&getLookAndFeel());
    const auto triangleArea = juce::Rectangle<float>(4.0f, 4.0f, float(h - 8), float(h - 8));
    const auto placement = juce::RectanglePlacement(juce::RectanglePlacement::centred
                                                    | juce::RectanglePlacement::onlyReduceInSize);
    if (rowNode.hasProperty("path") || rowNode.hasProperty("preview_link"))
    {
        if (sheet != nullptr)
            (isPlayingThisRow() ? sheet->playOnIcon : sheet->playIcon).drawWithin(g, triangleArea, placement, 0.75f);
        // The label starts after a square as wide as the row is high, even if the style sheet is
        // missing and no triangle was drawn.
        labelX = h;
    }
    else if (rowNode.getChildWithName("asset").hasProperty("preview_link"))
    {
        if (sheet != nullptr)
            sheet->playIcon.drawWithin(g, triangleArea, placement, 0.5f);
        labelX = h;
    }

    g.setColour(text);
    g.setFont(rowFont(12.0f));
    // Leaves 130 pixels free on the right: with a width of 400 and a height of 20 the title runs
    // from 20 to 270.
    g.drawText(labelOf(rowNode), juce::Rectangle<int>(labelX, 0, w - 130 - labelX, h), juce::Justification::centredLeft,
               true);

    if (const auto tags = rowNode["tags"].toString(); tags.isNotEmpty())
        paintTags(g, tags);
}

void SearchCols::PresetColumn::PresetItem::paintTags(juce::Graphics& g, const juce::String& tags)
{
    juce::StringArray list;
    // A comma inside double quotes does not split a tag.
    list.addTokens(tags, ",", "\"");
    const auto font = rowFont(10.0f);
    const auto text = findColour(StyleSheet::textColorId);
    const auto fill = findColour(StyleSheet::raisedColorId).withAlpha(0.6f);
    g.setFont(font);

    int right = getWidth() - 4;
    // Pills are laid from the right edge starting with the last tag, so they still read in list
    // order. In a row 400 wide, a tag 30 wide fills 358 to 396 and the next one ends at 354. The
    // first pill that would start left of 120 ends the loop, so the earliest tags are the ones
    // dropped.
    for (int i = list.size(); --i >= 0;)
    {
        const auto tag = list[i].trim();
        if (tag.isEmpty())
            continue;
        const int pillWidth = int(font.getStringWidthFloat(tag)) + 8;
        const int left = right - pillWidth;
        if (left < 120)
            break;
        const juce::Rectangle<int> pill(left, (getHeight() - 16) / 2, pillWidth, 16);
        g.setColour(fill);
        g.fillRoundedRectangle(pill.toFloat(), 3.0f);
        g.setColour(text.withAlpha(0.2f));
        g.drawRoundedRectangle(pill.toFloat(), 3.0f, 1.0f);
        g.setColour(text.withAlpha(0.8f));
        g.drawText(tag, pill, juce::Justification::centred, false);
        right = left - 4;
    }
}
