/*
 * Runs the style sheet's drawing routines at zero size and looks for stray pixels. The widgets are
 * styled and shrunk first, then a table of named calls is worked through, each on a clean image of
 * its own, so a failure names the routine that drew. Two size queries with no depth or no area
 * close the test.
 */
#include <functional>

#include "ui/lookandfeel/LookAndFeelFixture.h"

using namespace LookAndFeelFixture;

// Every routine, handed a widget or an area of no size, draws nothing (and divides by nothing).
TEST(StyleSheetEmptySizes, EveryRoutineDrawsNothingForANoSizeWidget)
{
    // Declared before the widgets so that it is destroyed after them.
    StyleSheet sheet;
    juce::ScrollBar bar(true);
    juce::TextButton textButton("Text");
    juce::ToggleButton toggle("Toggle");
    juce::DrawableButton drawable("d", juce::DrawableButton::ImageFitted);
    juce::Slider linear(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox),
        vertical(juce::Slider::LinearVertical, juce::Slider::NoTextBox),
        twoValue(juce::Slider::TwoValueHorizontal, juce::Slider::NoTextBox),
        bar2(juce::Slider::LinearBar, juce::Slider::NoTextBox),
        rotary(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    juce::Label label("password", "secret");
    juce::TextEditor editor;
    juce::ComboBox combo;
    juce::TableHeaderComponent header;
    // Held by pointer because a StyledComponent cannot be copied or moved. The vector comes after
    // the widgets and so is destroyed before them, which clears each look-and-feel while widget
    // and sheet still exist.
    std::vector<std::unique_ptr<StyledComponent>> styled;
    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &bar, &textButton, &toggle, &drawable, &linear, &vertical, &twoValue,
                                                   &bar2, &rotary, &label, &editor, &combo, &header })
    {
        styled.push_back(std::make_unique<StyledComponent>(*c, sheet));
        c->setBounds(0, 0, 0, 0);
    }

    using Draw = std::function<void(juce::Graphics&)>;
    // The calls capture the widgets by reference and run within this test. Sliders and the editor
    // go through their own painting, so the positions they work out from an empty area reach the
    // sheet as well; most other entries call the sheet directly with zero sizes.
    const std::pair<const char*, Draw> routines[] = {
        { "scrollbar", [&](juce::Graphics& g) { sheet.drawScrollbar(g, bar, 0, 0, 0, 0, true, 0, 0, false, false); } },
        { "button background", [&](juce::Graphics& g) { sheet.drawButtonBackground(g, textButton, {}, true, true); } },
        { "button text", [&](juce::Graphics& g) { sheet.drawButtonText(g, textButton, false, false); } },
        { "toggle", [&](juce::Graphics& g) { sheet.drawToggleButton(g, toggle, false, false); } },
        { "drawable button", [&](juce::Graphics& g) { sheet.drawDrawableButton(g, drawable, false, false); } },
        { "linear", [&](juce::Graphics& g) { linear.paint(g); } },
        { "vertical", [&](juce::Graphics& g) { vertical.paint(g); } },
        { "two-value", [&](juce::Graphics& g) { twoValue.paint(g); } },
        { "bar", [&](juce::Graphics& g) { bar2.paint(g); } },
        { "rotary", [&](juce::Graphics& g) { rotary.paint(g); } },
        { "label", [&](juce::Graphics& g) { sheet.drawLabel(g, label); } },
        { "rounded label", [&](juce::Graphics& g) { sheet.drawLabelRoundingNumeric(g, label); } },
        { "editor", [&](juce::Graphics& g) { editor.paintEntireComponent(g, false); } },
        { "combo box", [&](juce::Graphics& g) { sheet.drawComboBox(g, 0, 0, false, 0, 0, 0, 0, combo); } },
        { "menu", [&](juce::Graphics& g) { sheet.drawPopupMenuBackground(g, 0, 0); } },
        { "section header", [&](juce::Graphics& g) { sheet.drawPopupMenuSectionHeader(g, {}, "Header"); } },
        { "tooltip", [&](juce::Graphics& g) { sheet.drawTooltip(g, "Title\nBody", 0, 0); } },
        { "corner", [&](juce::Graphics& g) { sheet.drawCornerResizer(g, 0, 0, false, false); } },
        { "frame", [&](juce::Graphics& g) { sheet.drawResizableFrame(g, 0, 0, juce::BorderSize<int>(3)); } },
        { "header", [&](juce::Graphics& g) { sheet.drawTableHeaderBackground(g, header); } },
        { "column",
          [&](juce::Graphics& g) {
              // The column is flagged as sorted forwards, so the sort triangle is asked for too
              // and must vanish along with the name.
              sheet.drawTableHeaderColumn(g, header, "Name", 1, 0, 0, false, false,
                                          juce::TableHeaderComponent::sortedForwards);
          } },
        { "tree", [&](juce::Graphics& g) { sheet.drawTreeviewPlusMinusBox(g, {}, juce::Colours::black, true, true); } },
    };
    for (const auto& [name, draw] : routines)
    {
        // The image has a real size although the widgets have none, so anything drawn near the
        // origin would land on it and be seen.
        juce::Image image(juce::Image::ARGB, 16, 16, true);
        {
            // The inner scope ends the graphics context before the pixels are read.
            juce::Graphics g(image);
            draw(g);
        }
        EXPECT_TRUE(isBlank(image)) << name;
    }

    // The tab button keeps a reference to its bar, so the bar is made first and destroyed last.
    juce::TabbedButtonBar tabs(juce::TabbedButtonBar::TabsAtTop);
    juce::TabBarButton tab("Tab", tabs);
    // A depth of 0 still gives a tab 20 pixels of width, whereas a tooltip with an empty area to
    // fit into gets none.
    EXPECT_EQ(sheet.getTabButtonBestWidth(tab, 0), 20);
    EXPECT_EQ(sheet.getTooltipBounds("tip", { 5, 5 }, {}).getWidth(), 0);
}
