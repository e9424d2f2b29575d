/*
 * Draws the icon table and five button faces of one StyleSheet into images and writes them to
 * files, first with the palette it is built with and then with one made from light steel blue.
 * Both drawing functions look up colours while they run, so the default pictures have to be
 * written before buildColors changes the sheet. The test then asks only that each file is larger
 * than 1000 bytes.
 */
#include <gtest/gtest.h>

#include "support/ReviewImages.h"
#include "ui/toolkit/ButtonPainter.h"
#include "ui/toolkit/StyleSheet.h"

// For a person to look at, not compared: the icons as the palette colours them, and the button faces.
namespace
{
juce::Image iconSheet(StyleSheet& sheet)
{
    juce::Array<const juce::Drawable*> icons;
    juce::StringArray names;
    for (const auto& entry : StyleSheet::getIconTable())
    {
        // The table holds pointers to members, so the drawable is this sheet's own and the array
        // only borrows its address.
        icons.add(&(sheet.*entry.icon));
        names.add(juce::String(entry.name).upToLastOccurrenceOf("Icon", false, false));
    }
    return ReviewImages::contactSheet(icons, names, sheet.findColour(StyleSheet::backgroundColorId));
}

juce::Image buttonFaces(StyleSheet& sheet)
{
    constexpr int w = 120, h = 36, gap = 12;
    struct Face
    {
        const char* name;
        bool over, on, enabled, square;
    };
    const Face faces[] = {
        { "off", false, false, true, false },  { "on", false, true, true, false },
        { "hover", true, false, true, false }, { "disabled", false, false, false, false },
        { "square", false, true, true, true },
    };
    // A gap stands before each face and after the last: 12 + 132 * 5 = 672 wide, and 36 + 3 * 12 =
    // 72 high. The 5 must follow the length of faces.
    juce::Image image(juce::Image::ARGB, gap + (w + gap) * 5, h + 3 * gap, true);
    juce::Graphics g(image);
    g.fillAll(sheet.findColour(StyleSheet::backgroundColorId));

    int x = gap;
    for (const auto& f : faces)
    {
        juce::TextButton button(f.name);
        button.setLookAndFeel(&sheet);
        button.setBounds(x, gap, w, h);
        button.setEnabled(f.enabled);
        button.getProperties().set(ButtonProperties::square, f.square);
        {
            juce::Graphics::ScopedSaveState state(g);
            // The text below is placed by local bounds, which start at 0, 0. The saved state
            // undoes this shift, or the next face would be moved by both offsets.
            g.setOrigin(button.getPosition());
            paintAsButton(g, button, f.over, false, f.on);
            g.setColour(sheet.findColour(StyleSheet::textColorId));
            g.setFont(sheet.getTextButtonFont(button, h));
            g.drawText(f.name, button.getLocalBounds(), juce::Justification::centred);
        }
        button.setLookAndFeel(nullptr);
        x += w + gap;
    }
    return image;
}
} // namespace

TEST(StyleSheetReviewImages, IconsOnADarkAndALightBaseAndTheButtonFaces)
{
    StyleSheet sheet;
    std::vector<juce::File> written { ReviewImages::write(iconSheet(sheet), "style-sheet-icons-default-base"),
                                      ReviewImages::write(buttonFaces(sheet),
                                                          "style-sheet-button-faces-default-base") };
    sheet.buildColors(juce::Colours::lightsteelblue);
    written.push_back(ReviewImages::write(iconSheet(sheet), "style-sheet-icons-light-base"));
    written.push_back(ReviewImages::write(buttonFaces(sheet), "style-sheet-button-faces-light-base"));

    for (const auto& file : written)
        EXPECT_GT(file.getSize(), 1000) << file.getFullPathName();
}
