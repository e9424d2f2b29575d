/*
 * Paints the style sheet's output into image files, once on the default base and once on a light
 * one, and adds the about box. One helper paints a board of live widgets, which reach the sheet
 * through JUCE's own painting; the other calls the menu and tooltip routines directly, so no popup
 * has to open. The test passes each picture to the review image writer and keeps the returned
 * files, whose sizes are the only thing it checks.
 */
#include "support/ReviewImages.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/editor/AboutBox.h"
#include "ui/lookandfeel/LookAndFeelFixture.h"

// For a person to look at, not compared: every widget state the style sheet draws, a menu, a tooltip and
// the about box.
namespace
{
// A board of JUCE's widgets in their states, laid out in rows.
class WidgetBoard : public juce::Component
{
public:
    WidgetBoard()
    {
        const char* buttonNames[] = { "Off", "On", "Disabled", "Tiny" };
        for (int i = 0; i < 4; ++i)
        {
            // The buttons stand 90 pixels apart, at x = 10, 100, 190 and 280. The last is 11 high,
            // one pixel short of the height at which the sheet shows button text.
            auto& b = add(new juce::TextButton(buttonNames[i]), { 10 + i * 90, 10, 80, i == 3 ? 11 : 26 });
            b.setToggleState(i == 1, juce::dontSendNotification);
            b.setEnabled(i != 2);
        }
        add(new juce::ToggleButton("Toggle on"), { 370, 10, 90, 24 }).setToggleState(true, juce::dontSendNotification);
        add(new juce::ToggleButton("Toggle off"), { 470, 10, 90, 24 });

        addSlider(juce::Slider::LinearHorizontal, { 10, 50, 160, 20 }, -1.0, 0.5);
        addSlider(juce::Slider::LinearHorizontal, { 180, 50, 160, 20 }, 0.0, 0.3);
        addSlider(juce::Slider::LinearBar, { 350, 50, 160, 20 }, 0.0, 0.6);
        addSlider(juce::Slider::LinearHorizontal, { 520, 50, 120, 20 }, 0.0, 0.8).setEnabled(false);
        // A two-value slider has a minimum and a maximum thumb besides its single value, so both
        // are set here, after the helper has fixed the range.
        auto& range = addSlider(juce::Slider::TwoValueHorizontal, { 10, 80, 160, 20 }, 0.0, 0.0);
        range.setMinAndMaxValues(0.25, 0.7, juce::dontSendNotification);
        addSlider(juce::Slider::LinearVertical, { 180, 80, 30, 100 }, -1.0, -0.4);
        addSlider(juce::Slider::LinearVertical, { 220, 80, 30, 100 }, 0.0, 0.9);
        // The knobs stand at 0.2, 0.5 and 0.8 of their range.
        for (int i = 0; i < 3; ++i)
            addSlider(juce::Slider::RotaryHorizontalVerticalDrag, { 270 + i * 70, 90, 60, 60 }, 0.0, 0.2 + 0.3 * i)
                .setName("Knob " + juce::String(i + 1));

        add(new juce::Label("name", "A label"), { 10, 190, 120, 24 });
        add(new juce::Label("passwordField", "secret"), { 140, 190, 120, 24 });
        auto& outlined = add(new juce::Label("outlined", "Outlined"), { 270, 190, 120, 24 });
        outlined.setColour(juce::Label::outlineColourId, juce::Colours::white);
        add(new juce::TextEditor(), { 10, 225, 150, 24 }).setText("Editable");
        auto& disabledEditor = add(new juce::TextEditor(), { 170, 225, 150, 24 });
        disabledEditor.setText("Disabled");
        disabledEditor.setEnabled(false);
        auto& combo = add(new juce::ComboBox(), { 330, 225, 150, 24 });
        combo.addItem("Combo box", 1);
        combo.setSelectedId(1, juce::dontSendNotification);
        add(new juce::ComboBox(), { 490, 225, 150, 24 }).setEnabled(false);

        auto& header = add(new juce::TableHeaderComponent(), { 10, 260, 420, 24 });
        header.addColumn("User_Name", 1, 140);
        header.addColumn("volume", 2, 140);
        header.addColumn("Format", 3, 140);
        header.setSortColumnId(1, true);
        auto& scroll = add(new juce::ScrollBar(false), { 440, 262, 200, 10 });
        // The limits come first because the current range is clipped to them. The second number
        // below is a size, not an end: the thumb covers 20 to 50 of 100.
        scroll.setRangeLimits(0.0, 100.0);
        scroll.setCurrentRange(20.0, 30.0);
        add(new juce::ScrollBar(true), { 650, 10, 10, 270 }).setRangeLimits(0.0, 100.0);
        setSize(680, 300);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(findColour(StyleSheet::backgroundColorId));
        auto& lf = getLookAndFeel();
        // Four boxes in a two by two grid, at x = 470 and 490 and y = 90 and 110. The left column
        // is open and the right one closed; the lower row is drawn as if under the mouse.
        for (int i = 0; i < 4; ++i)
        {
            // Origins add up, so each box restores the state before the next one moves it.
            juce::Graphics::ScopedSaveState state(g);
            g.setOrigin(470 + (i % 2) * 20, 90 + (i / 2) * 20);
            lf.drawTreeviewPlusMinusBox(g, { 0.0f, 0.0f, 16.0f, 16.0f }, findColour(StyleSheet::backgroundColorId),
                                        i % 2 == 0, i >= 2);
        }
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(540, 90);
        lf.drawCornerResizer(g, 20, 20, false, false);
    }

private:
    // Takes ownership of the widget, since addAndMakeVisible alone would not delete it. The
    // returned reference holds as long as the board lives, which lets the constructor go on
    // setting up the widget in place.
    template <typename Widget>
    Widget& add(Widget* widget, juce::Rectangle<int> bounds)
    {
        widgets.add(widget);
        widget->setBounds(bounds);
        addAndMakeVisible(widget);
        return *widget;
    }

    juce::Slider& addSlider(juce::Slider::SliderStyle style, juce::Rectangle<int> bounds, double min, double value)
    {
        auto& s = add(new juce::Slider(style, juce::Slider::NoTextBox), bounds);
        // The range must be set before the value, which is clipped to it: -0.4 would not survive a
        // range that still began at 0.
        s.setRange(min, 1.0);
        s.setValue(value, juce::dontSendNotification);
        return s;
    }

    // Members are destroyed before the Component base, so the children are deleted while their
    // parent can still let go of them.
    juce::OwnedArray<juce::Component> widgets;
};

juce::Image board(StyleSheet& sheet)
{
    WidgetBoard widgets;
    // Set on the board alone, as children without a look-and-feel of their own take their
    // parent's. It is cleared again before the board is destroyed.
    widgets.setLookAndFeel(&sheet);
    auto image = LookAndFeelFixture::paint(widgets);
    widgets.setLookAndFeel(nullptr);
    return image;
}

juce::Image menuAndTooltip(StyleSheet& sheet)
{
    juce::Image image(juce::Image::ARGB, 460, 170, true);
    juce::Graphics g(image);
    g.fillAll(sheet.findColour(StyleSheet::backgroundColorId).darker(0.5f));
    {
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(10, 10);
        sheet.drawPopupMenuBackground(g, 200, 150);
        sheet.drawPopupMenuSectionHeader(g, { 0, 4, 200, 24 }, "Section header");
        const char* items[] = { "First item", "Highlighted item", "Ticked item", "Disabled item" };
        // Items are 26 high from y = 30, so the last ends at 134, inside the 150 of the
        // background. The index picks the state: 1 is highlighted, 2 ticked and 3 inactive.
        for (int i = 0; i < 4; ++i)
            sheet.drawPopupMenuItem(g, { 0, 30 + i * 26, 200, 26 }, false, i != 3, i == 1, i == 2, false, items[i], {},
                                    nullptr, nullptr);
    }
    const juce::String tip("Tooltip title\nThe body of the tip, on a line of its own.");
    // The sheet chooses the place and size within the image. drawTooltip takes only a size, so the
    // origin has to be moved to that place first.
    const auto bounds = sheet.getTooltipBounds(tip, { 218, 10 }, image.getBounds());
    juce::Graphics::ScopedSaveState state(g);
    g.setOrigin(bounds.getPosition());
    sheet.drawTooltip(g, tip, bounds.getWidth(), bounds.getHeight());
    return image;
}
} // namespace

TEST(LookAndFeelReviewImages, WidgetsMenusTooltipAndAboutBoxOnADarkAndALightBase)
{
    const TemporaryMakerFolders folders;
    StyleSheet sheet;
    std::vector<juce::File> written { ReviewImages::write(board(sheet), "look-and-feel-widgets-default-base"),
                                      ReviewImages::write(menuAndTooltip(sheet), "look-and-feel-menu-default-base") };
    // Recolours the same sheet, so the default-base pictures must already have been painted. Each
    // helper call builds its picture afresh and picks up the new colours.
    sheet.buildColors(juce::Colours::lightsteelblue);
    written.push_back(ReviewImages::write(board(sheet), "look-and-feel-widgets-light-base"));
    written.push_back(ReviewImages::write(menuAndTooltip(sheet), "look-and-feel-menu-light-base"));

    auto* about = new AboutBox(); // deletes itself at "Close"
    juce::Component::SafePointer<AboutBox> safe(about);
    written.push_back(ReviewImages::write(LookAndFeelFixture::paint(*about), "about-box"));
    // The safe pointer is null if the box has already gone, and deleting null does nothing.
    delete safe.getComponent();

    // A file that was not written has size 0 and fails here too.
    for (const auto& file : written)
        EXPECT_GT(file.getSize(), 1000) << file.getFullPathName();
}
