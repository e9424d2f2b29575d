/*
 * Paints one pack tile as a stack of layers, back to front: a gradient with an icon when there is
 * no picture, the picture, the name and preset count, the download cover, the shine, a shade
 * behind the download button, and last a focus frame or a dark veil. Each layer draws over those
 * before it, so the order of the blocks decides what stays visible.
 */
#include "ui/browser/SearchColsPackItem.h"

#include "framework/shared/MySharedData.h"
#include "online/LibraryManager.h"
#include "ui/browser/SearchLayout.h"
#include "ui/toolkit/PaintShine.h"

namespace
{
juce::Font cardFont(float height, int style)
{
    return StyleSheet::getFont({ height, style }, StyleSheet::standardKerning);
}
} // namespace

void SearchCols::PackColumn::PackItem::paint(juce::Graphics& g)
{
    refreshColors();
    const int w = getWidth(), h = getHeight();
    const auto fw = float(w), fh = float(h);
    const auto name = packName();
    const bool pseudo = name == "All" || name == "User";
    const auto panel = findColour(StyleSheet::panelColorId);
    const auto text = findColour(StyleSheet::textColorId);

    if (pseudo || ! image.isValid())
    {
        g.setGradientFill(
            juce::ColourGradient(panel.withAlpha(0.8f), fw / 2.0f, fh / 2.0f, panel.withAlpha(0.4f), fw, fh, true));
        g.fillAll();
        if (! pseudo && ! image.isValid())
            if (auto* sheet = dynamic_cast<StyleSheet*>(&getLookAndFeel()))
            {
                // The icon is copied because the new fill and stroke would otherwise alter the
                // style sheet's own drawable, which other components draw too.
                auto icon = (isLocalPack() ? sheet->folderShapeIcon : sheet->globeIcon).createCopy();
                if (auto* path = dynamic_cast<juce::DrawableShape*>(icon.get()))
                {
                    path->setFill(juce::Colours::transparentBlack);
                    path->setStrokeFill(text.withAlpha(0.15f));
                    path->setStrokeThickness(1.2f);
                }
                const auto side = 0.45f * float(juce::jmin(w, h));
                icon->drawWithin(g, juce::Rectangle<float>(side, side).withCentre({ fw / 2.0f, fh / 2.0f }),
                                 juce::RectanglePlacement::centred, 1.0f);
            }
    }

    if (image.isValid())
    {
        g.setOpacity(focused ? 0.9f : 0.66f);
        // The picture gets a square as wide as the tile, centred vertically: a 100 by 140 tile
        // puts it at y = 20. Smaller images keep their size.
        g.drawImageWithin(image, 0, (h - w) / 2, w, w,
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
        g.setOpacity(1.0f);
    }

    g.setColour(text);
    g.setFont(cardFont(18.0f, juce::Font::bold));
    g.drawFittedText(name, getLocalBounds(), juce::Justification::centred, 1);

    if (! pseudo)
    {
        int count = 0;
        {
            const juce::ScopedLock sl(SearchLayout::searchLock);
            count = packNode.getProperty("preset_count", 0);
            // A missing or zero "preset_count" falls back to the children of "presets"; if that
            // child is missing too, the count stays 0.
            if (count == 0)
                count = packNode.getChildWithName("presets").getNumChildren();
        }
        g.setFont(cardFont(10.0f, juce::Font::italic));
        // Sits 4 pixels inside the picture square's top left corner: for 100 by 140, y is 70 - 50
        // + 4 = 24.
        g.drawText(juce::String(count) + " presets", juce::Rectangle<int>(4, h / 2 - w / 2 + 4, w / 2, 10),
                   juce::Justification::centredLeft, false);
    }

    if (auto* library = sharedData->getLibrary(); library != nullptr && library->isDownloadingPack(packId()))
    {
        g.setColour(findColour(StyleSheet::deepBackgroundColorId).withAlpha(0.85f));
        g.fillAll();
        g.setColour(text);
        g.setFont(cardFont(14.0f, juce::Font::italic));
        g.drawText("downloading", getLocalBounds(), juce::Justification::centred, false);

        const auto p = library->getPackDLProgress();
        g.setColour(text.withBrightness(0.3f + 0.6f * p));
        g.drawRect(juce::Rectangle<float>(10.0f, fh / 2.0f + 10.0f, fw - 20.0f, 15.0f), 1.5f);
        // The bar keeps 3 pixels inside the frame: with a width of 100 and p = 0.5 it is 40 - 6 =
        // 34 wide. The outer jmax stops small progress from giving a negative width.
        g.fillRect(juce::Rectangle<float>(13.0f, fh / 2.0f + 13.0f,
                                          juce::jmax(0.0f, juce::jmax(0.0f, p * (fw - 20.0f)) - 6.0f), 9.0f));
    }

    paintShine(g, this);

    if (downloadButton.isVisible())
    {
        const auto top = float(downloadButton.getY());
        g.setGradientFill(juce::ColourGradient(juce::Colours::transparentBlack, 0.0f, top - 10.0f,
                                               juce::Colours::black.withAlpha(0.66f), 0.0f, top + 10.0f, false));
        g.fillRect(juce::Rectangle<float>(0.0f, top - 10.0f, fw, fh - top + 10.0f));
    }

    if (focused)
    {
        g.setColour(text.withAlpha(0.33f));
        g.drawRect(getLocalBounds().toFloat().reduced(1.0f), 1.0f);
    }
    else
    {
        // Drawn last, so it darkens the whole unfocused tile, download cover included.
        g.fillAll(juce::Colours::black.withAlpha(0.3f));
    }
}
