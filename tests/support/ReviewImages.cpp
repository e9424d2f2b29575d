/*
 * Turns images, components and grids of drawables into PNG files beside the running executable.
 * Component pictures are painted into an image and then take the same path through write() as
 * ready-made ones. A contact sheet is only returned as an image, so the caller passes it to
 * write() to get a file.
 */
#include "support/ReviewImages.h"

#include "ui/toolkit/StyleSheet.h"

namespace ReviewImages
{
juce::File folder()
{
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile("review-images");
}

juce::File write(const juce::Image& image, const juce::String& name)
{
    // Characters not allowed in file names are removed, so names differing only in those share one
    // file.
    const auto file = folder().getChildFile(juce::File::createLegalFileName(name) + ".png");
    if (! image.isValid() || ! folder().createDirectory())
        return {};

    // Encoding goes to a temporary file that replaces the target only once complete, so a failed
    // write leaves the earlier picture intact. The inner scope closes the stream before the
    // replacement.
    juce::TemporaryFile temporary(file);
    {
        juce::FileOutputStream out(temporary.getFile());
        juce::PNGImageFormat png;
        if (! out.openedOk() || ! png.writeImageToStream(image, out))
            return {};
    }
    return temporary.overwriteTargetFileWithTemporary() ? file : juce::File();
}

juce::File writeComponent(juce::Component& c, const juce::String& name)
{
    // At least 1 x 1, because a component without a size would give an invalid image.
    juce::Image image(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()), true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::LookAndFeel::getDefaultLookAndFeel().findColour(StyleSheet::backgroundColorId));
        c.paintEntireComponent(g, false);
    }
    return write(image, name);
}

juce::Image contactSheet(const juce::Array<const juce::Drawable*>& drawables, const juce::StringArray& labels,
                         juce::Colour background, int cellSize, int columns)
{
    const int labelHeight = labels.isEmpty() ? 0 : 14;
    // Rounds up so that a partly filled last row counts: 25 drawables in 12 columns give 36 / 12 =
    // 3 rows.
    const int rows = (drawables.size() + columns - 1) / columns;
    juce::Image image(juce::Image::ARGB, columns * cellSize, juce::jmax(1, rows) * (cellSize + labelHeight), true);
    juce::Graphics g(image);
    g.fillAll(background);

    for (int i = 0; i < drawables.size(); ++i)
    {
        const juce::Rectangle<int> cell((i % columns) * cellSize, (i / columns) * (cellSize + labelHeight), cellSize,
                                        cellSize + labelHeight);
        // A null entry leaves its cell blank but keeps its place and label. With 64-pixel cells
        // the margin is 10 on each side, leaving 44 x 44 for the drawable.
        if (auto* d = drawables[i])
            d->drawWithin(g, cell.withHeight(cellSize).reduced(cellSize / 6).toFloat(),
                          juce::RectanglePlacement::centred, 1.0f);
        if (i < labels.size())
        {
            g.setColour(background.contrasting(0.8f));
            g.setFont(9.0f);
            g.drawFittedText(labels[i], cell.withTrimmedTop(cellSize), juce::Justification::centred, 1, 0.6f);
        }
    }
    return image;
}
} // namespace ReviewImages
