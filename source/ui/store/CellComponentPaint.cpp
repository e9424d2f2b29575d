/*
 * Draws a cell, with the text colour telling how available its item is. The colour is first worked
 * out from the item's links and files, then hovering and a downloaded asset can change it. The
 * text starts further right when a play icon or buy button takes the left edge. Painting can also
 * queue a change to the node, once a downloaded file is found for its link.
 */
#include "framework/util/SharedHelpers.h"
#include "ui/store/CellComponent.h"
#include "ui/store/StoreFormat.h"
#include "ui/toolkit/StyleSheet.h"

juce::Colour CellComponent::textColour()
{
    auto colour = findColour(StyleSheet::textColorId);
    colour = node.hasProperty("download_link") ? colour.withMultipliedBrightness(1.2f).withRotatedHue(-0.15f)
                                               : colour.withMultipliedSaturation(0.5f);
    const auto path = getPath();
    // Some records hold the word "null" in place of a link; both cases are shown in pale red as
    // having nothing to play or drag.
    if (path.isEmpty() || path == "null")
        return juce::Colours::red.withSaturation(0.3f);
    // A local path keeps the colour chosen above without a check that the file exists.
    if (juce::File::isAbsolutePath(path) || ! StoreFormat::isWebAddress(path))
        return colour;

    const auto local = getLocalFileForDownload(juce::URL(path));
    if (node.hasProperty("download_link") && local.existsAsFile())
    {
        // The item now has a local copy: from here on it is dragged and played as that file. The node is
        // shared with the table, whose reaction to the change must not run inside this paint.
        juce::MessageManager::callAsync([safe = juce::Component::SafePointer<CellComponent>(this), local] {
            // With "path" set, getPath returns the local file, so later paints leave at the test
            // above and do not queue this again.
            if (safe != nullptr)
                safe->node.setProperty("path", local.getFullPathName(), nullptr);
        });
        return colour.withMultipliedBrightness(1.2f);
    }
    // What remains is a web item with no local copy or no download link, which is dimmed.
    return colour.withMultipliedBrightness(0.66f);
}

void CellComponent::paintPlayIcon(juce::Graphics& g, int h)
{
    auto* sheet = dynamic_cast<StyleSheet*>(&getLookAndFeel());
    // The icon has a margin of 7 on each side, so a height of 14 or less leaves no room for it. A
    // height of 30 gives a box of 16.
    if (sheet == nullptr || h <= 14)
        return;
    const juce::Rectangle<float> box(7.0f, 7.0f, (float) (h - 14), (float) (h - 14));
    if (isCurrentlyPreviewing())
    {
        // The icon is copied before it is coloured, because the style's own one is shared by all
        // who draw with it.
        juce::DrawablePath stop(sheet->stopIcon);
        stop.setFill(juce::Colours::blue);
        stop.setStrokeFill(juce::Colours::blue.withMultipliedBrightness(1.8f));
        stop.setStrokeThickness(0.75f);
        stop.drawWithin(g, box, juce::RectanglePlacement::centred, 1.0f);
        return;
    }
    juce::DrawablePath play(sheet->playIcon);
    // This is the same square in which mouseDown starts a preview, so green marks where a press
    // will work.
    if (isMouseOver(true) && getMouseXYRelative().x < h)
    {
        play.setFill(juce::Colours::green);
        play.setStrokeFill(juce::Colours::green.withMultipliedBrightness(1.4f));
    }
    else
    {
        play.setFill(juce::Colours::darkgrey);
    }
    play.drawWithin(g, box, juce::RectanglePlacement::centred, 1.0f);
}

void CellComponent::paint(juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    auto colour = textColour();
    if (isMouseOver(true))
        colour = colour.withRotatedHue(0.125f).withMultipliedBrightness(1.25f);

    auto text = getCellTextValue();
    // A full path is shortened to its folder: "/Music/Kits/kick.wav" is shown as "../Kits".
    if (juce::File::isAbsolutePath(text))
        text = "../" + juce::File(text).getParentDirectory().getFileName();

    int x = 4;
    if (hasPlayIcon())
    {
        paintPlayIcon(g, h);
        // The icon ends at h - 7, so the text begins four pixels after it.
        x = h - 3;
    }
    // A downloaded asset overrides the colours chosen so far, including the hover change. The disk
    // is asked at each paint, so a finished download shows at the next one.
    if (const auto asset = getNodeAssetURL();
        StoreFormat::isWebAddress(asset) && getLocalFileForDownload(juce::URL(asset)).existsAsFile())
        colour = juce::Colours::greenyellow;

    updateBuyButton();
    if (buyButton.isVisible())
        x += h;

    g.setColour(colour);
    g.setFont(StyleSheet::getFont({ 12.0f, juce::Font::plain }, StyleSheet::standardKerning));
    // A narrow or low cell would give a negative size here; it is held at 0.
    g.drawText(text, x, 4, juce::jmax(0, w - 4 - x), juce::jmax(0, h - 8), juce::Justification::centredLeft, true);
    g.setColour(findColour(StyleSheet::panelColorId).withAlpha(0.8f));
    g.drawVerticalLine(w - 1, 0.0f, (float) h);
}
