/*
 * Checks the style sheet as the running process uses it, where it is the default look-and-feel
 * installed by the shared data rather than one set on each widget. Each test first sets up its
 * folders, then takes the shared data, and only then makes the widget it paints. The results are
 * compared with the palette, the shared button painter or a sheet colour.
 */
#include "framework/shared/MySharedData.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/lookandfeel/LookAndFeelFixture.h"
#include "ui/plugins/PluginContainer.h"
#include "ui/plugins/PluginListWindow.h"
#include "ui/toolkit/ButtonPainter.h"

using namespace LookAndFeelFixture;

namespace
{
// The default look-and-feel that the shared data installs through the view hook.
const StyleSheet* defaultSheet() { return dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()); }

} // namespace

TEST(LookAndFeelInProcess, TheAvailablePluginsHeaderDrawsItsSortedNameColumnWithTheAccentTriangle)
{
    const TemporaryMakerFolders folders;
    juce::SharedResourcePointer<MySharedData> shared;
    // False makes the command run before the call returns, so the window can be fetched on the
    // next line.
    ASSERT_TRUE(shared->getCommandManager().invokeDirectly(MySharedData::managePluginsCommand, false));
    juce::Component::SafePointer<PluginListWindow> window(shared->getPluginListWindow());
    ASSERT_NE(window.getComponent(), nullptr);
    auto* list = dynamic_cast<juce::PluginListComponent*>(window->getContentComponent());
    ASSERT_NE(list, nullptr);
    auto& header = list->getTableListBox().getHeader();
    ASSERT_EQ(header.getColumnName(1), "Name");
    ASSERT_EQ(header.getSortColumnId(), 1);
    ASSERT_TRUE(header.isSortedForwards());

    const auto image = paint(header);
    // Positions go by column index from 0, while the name and sort lookups above take the column
    // id 1.
    const auto name = header.getColumnPosition(0);
    const auto h = header.getHeight();
    ASSERT_NE(defaultSheet(), nullptr);
    const auto accent = defaultSheet()->getPalette().accent;
    // The strip searched is half the header's height wide and starts one height short of the
    // column's right edge: at a height of 24, from 24 to 12 pixels before it.
    EXPECT_GT(countPixels(image, { name.getRight() - h, 0, h / 2, h }, accent, 2), 4);
    EXPECT_EQ(countPixels(image, header.getColumnPosition(1), accent, 2), 0); // the unsorted "Format"

    window->closeButtonPressed();
    EXPECT_EQ(window.getComponent(), nullptr);
}

TEST(LookAndFeelInProcess, AButtonOfTheProcessDrawsTheSharedButtonFace)
{
    const TemporaryMakerFolders folders;
    const juce::SharedResourcePointer<MySharedData> shared;
    juce::TextButton remove("X");
    remove.setBounds(0, 0, 28, 24);
    ASSERT_NE(defaultSheet(), nullptr);
    ASSERT_EQ(&remove.getLookAndFeel(), defaultSheet());

    const auto drawn = paint(remove);
    juce::Image face(juce::Image::ARGB, remove.getWidth(), remove.getHeight(), true);
    {
        juce::Graphics g(face);
        paintAsButton(g, remove, false, false, false);
    }
    // Above the "X" only the face shows, fading from the painter's alpha cap of 0.45 at its top edge.
    EXPECT_TRUE(samePixels(drawn.getClippedImage({ 0, 0, remove.getWidth(), 5 }),
                           face.getClippedImage({ 0, 0, remove.getWidth(), 5 })));
    const auto alphaAt = [&](int y) {
        return static_cast<float>(drawn.getPixelAt(remove.getWidth() / 2, y).getAlpha());
    };
    // Row 1 has its centre 1.5 pixels below the top, so going back 1.5 rows along the slope gives
    // the alpha at the edge itself; 0.45 of 255 is about 115, or 0x73.
    const auto slope = (alphaAt(4) - alphaAt(1)) / 3.0f;
    EXPECT_NEAR(alphaAt(1) - slope * 1.5f, 0x73, 2.5f);
}

TEST(LookAndFeelInProcess, ThePluginContainersCornerDrawsTheFaintResizer)
{
    const TemporaryMakerFolders folders;
    const juce::SharedResourcePointer<MySharedData> shared;
    ASSERT_NE(defaultSheet(), nullptr);
    juce::Component content;
    content.setSize(300, 200);
    PluginContainer frame(&content);
    // The resizer is found by its place among the children, so this depends on the order in which
    // the container adds them.
    auto* resizer = frame.getChildComponent(1);
    ASSERT_NE(resizer, nullptr);
    const auto image = paint(*resizer);
    EXPECT_TRUE(
        near(image.getPixelAt(15, 15), defaultSheet()->findColour(StyleSheet::textColorId).withAlpha(0.15f), 3));
}
