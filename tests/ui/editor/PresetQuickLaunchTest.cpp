/*
 * Checks a row of up to ten favourite slots: how many fit a width, what a press does at a given
 * spot, how a slot is drawn, and how favourites travel between the row, its processor and the
 * stored settings. The tests set the favourites on the processor before they build a row, which
 * shows them from then on and writes its changes back when it is destroyed. Most presses go
 * straight to a button's mouseDown; the hover test instead puts the row on the desktop and feeds
 * mouse moves to its window peer.
 */
#include "framework/state/PresetTestFixture.h"
#include "support/ReviewImages.h"
#include "turntable/VantorelProcessor.h"
#include "ui/editor/PresetQuickLaunch.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <thread>

namespace
{
using Button = PresetQuickLaunch::PresetButton;

// Draws the component straight into an image, so it needs no window on a display.
juce::Image paintOf(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

// Sends the press alone, without a release, since a slot acts on mouse-down. The height is fixed,
// so x decides between the name and the "x".
void press(Button& button, int x) { button.mouseDown(ToolkitEvents::at(button, { static_cast<float>(x), 10.0f })); }

// Pixels of the slot's text area that carry the colour (nearly), where text would be antialiased over it.
int pixelsNear(const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // The channel differences must total less than 40: 13 off in each channel (39) still
            // counts, 14 off in each (42) does not. Alpha plays no part.
            const auto p = image.getPixelAt(x, y);
            if (std::abs(p.getRed() - colour.getRed()) + std::abs(p.getGreen() - colour.getGreen())
                    + std::abs(p.getBlue() - colour.getBlue())
                < 40)
                ++count;
        }
    return count;
}
} // namespace

class PresetQuickLaunchTest : public PresetTest
{
protected:
    void SetUp() override
    {
        // Both presets are written to disk and added to the plug-in's list, so a slot can load
        // them by name and find their index.
        for (auto name : { "Alpha", "Beta" })
            plugin.addPreset(writePreset(userPluginFolder(), "User", name));
    }
};

TEST_F(PresetQuickLaunchTest, ShowsAsManySlotsAsFitAndSpreadsThemOverTheRow)
{
    PresetQuickLaunch row(&plugin);
    // The widths 399 and 400 lie on either side of a round hundred yet both give four slots; 1200
    // and 2000 both stop at ten.
    const std::pair<int, int> cases[] = { { 399, 4 }, { 400, 4 }, { 650, 6 }, { 1200, 10 }, { 2000, 10 } };
    for (const auto& [width, shown] : cases)
    {
        row.setSize(width, 30);
        int visible = 0;
        for (int i = 0; i < PresetQuickLaunch::numSlots; ++i)
            visible += row.getButton(i)->isVisible() ? 1 : 0;
        EXPECT_EQ(visible, shown) << width;
        // The count alone would also be met by a gap in the row, so this checks that the visible
        // slots are the first ones.
        for (int i = 0; i < shown; ++i)
            EXPECT_TRUE(row.getButton(i)->isVisible()) << width << " slot " << i;
    }

    row.setSize(650, 30);
    // With 4 pixels kept free on each side, 650 - 8 = 642 is shared by six slots of 107; the
    // height is 30 - 8 = 22.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(row.getButton(i)->getBounds(), juce::Rectangle<int>(4 + 107 * i, 4, 107, 22)) << i;
}

TEST_F(PresetQuickLaunchTest, PressesEmptyLoadOrFillASlot)
{
    plugin.setFavorite(0, "Alpha");
    plugin.setFavorite(1, "Beta");
    PresetQuickLaunch row(&plugin);
    row.setSize(650, 30);
    auto& alpha = *row.getButton(0);
    auto& beta = *row.getButton(1);
    auto& empty = *row.getButton(2);
    const int w = alpha.getWidth();
    ASSERT_EQ(alpha.getPresetName(), "Alpha");

    // The rightmost 25 pixels hold the "x": a press there empties the slot and loads nothing.
    press(alpha, w - 20);
    EXPECT_EQ(alpha.getPresetName(), "");
    EXPECT_EQ(alpha.getPresetIndex(), -1);
    EXPECT_EQ(plugin.getCurrentPresetName(), "");

    // An empty slot with no current preset stays empty.
    press(empty, 30);
    EXPECT_EQ(empty.getPresetName(), "");
    EXPECT_EQ(empty.getPresetIndex(), -1);

    // The slot is 107 wide, so the zone of the "x" begins at 82: this press at 77 lies just left
    // of it and loads, while the one at 87 emptied its slot.
    press(beta, w - 30);
    EXPECT_EQ(plugin.getCurrentPresetName(), "Beta");
    // The preset's name is in place at once but its state loads on, so the test waits before it
    // goes further.
    ASSERT_TRUE(waitForStateLoad(plugin));

    // The same press that did nothing before now fills the slot, because there is a current preset
    // to take.
    press(empty, 30);
    EXPECT_EQ(empty.getPresetName(), "Beta");
    EXPECT_EQ(empty.getPresetIndex(), plugin.getPresetsList().indexOf("Beta"));
    // indexOf gives -1 for a missing name, so the equality above could hold with both sides at -1;
    // this rules that out.
    EXPECT_GE(empty.getPresetIndex(), 0);
}

TEST_F(PresetQuickLaunchTest, TheCurrentPresetsSlotDrawsItsNameInTheAccentColour)
{
    plugin.setFavorite(0, "Alpha");
    plugin.setFavorite(1, "Beta");
    PresetQuickLaunch row(&plugin);
    row.setSize(650, 30);
    // Replaces the style's accent on the slots with a colour that stands well apart, so that the
    // count does not pick up other pixels.
    const auto accent = juce::Colours::magenta;
    for (int i = 0; i < 3; ++i)
        row.getButton(i)->setColour(StyleSheet::accentColorId, accent);

    plugin.loadPreset("Alpha", false);
    ASSERT_TRUE(waitForStateLoad(plugin));
    // Covers the start of the name, x 10 to 49, and stays clear of the "x" at the slot's right
    // end.
    const juce::Rectangle<int> textArea(10, 4, 40, 14);
    const auto current = paintOf(*row.getButton(0)), other = paintOf(*row.getButton(1));
    EXPECT_GT(pixelsNear(current, accent, textArea), 3);
    EXPECT_EQ(pixelsNear(other, accent, textArea), 0);
    // The other slot draws its name all the same, in the text colour.
    const auto fill = other.getPixelAt(textArea.getRight() + 20, 4);
    EXPECT_LT(pixelsNear(other, fill, textArea), textArea.getWidth() * textArea.getHeight() - 3);

    const auto whole = paintOf(row);
    ReviewImages::write(whole.rescaled(1300, 60), "favourites-row");
}

TEST_F(PresetQuickLaunchTest, AChangeFromAnotherThreadRepaintsOnTheMessageThreadAndAGoneButtonIsSafe)
{
    struct CountingButton : Button
    {
        using PresetQuickLaunch::PresetButton::PresetButton;
        void paint(juce::Graphics& g) override
        {
            ++paints;
            // Once false it stays false, so a single paint on another thread is enough to fail the
            // test.
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
            Button::paint(g);
        }
        int paints = 0;
        bool onMessageThread = true;
    };

    juce::Component window;
    window.setSize(200, 40);
    auto button = std::make_unique<CountingButton>(&plugin, 0);
    window.addAndMakeVisible(*button);
    button->setBounds(0, 0, 200, 40);
    juce::Image canvas(juce::Image::ARGB, 200, 40, true);

    // The posted repaint marks the button dirty; painting the window then shows whether it did.
    std::thread([&] { button->audioProcessorChanged(&plugin, {}); }).join();
    // The join only waits for the calling thread; what that thread posted runs here, when the
    // message loop is pumped.
    pump(30);
    {
        juce::Graphics g(canvas);
        window.paintEntireComponent(g, false);
    }
    EXPECT_GE(button->paints, 1);
    EXPECT_TRUE(button->onMessageThread);

    // A post that runs after its button is gone does nothing.
    std::thread([&] { button->audioProcessorChanged(&plugin, {}); }).join();
    // Nothing is pumped between the call and this reset, so the post is still waiting when the
    // button goes and runs in the pump below.
    button.reset();
    pump(30);
}

// The favourites reach the plug-in when the row goes, and the product's settings keep them for a new
// processor.
TEST(PresetQuickLaunchSettings, TheTenFavouritesComeBackInANewProcessor)
{
    const TemporaryMakerFolders folders;
    // A SharedResourcePointer's object lives as long as its last holder, so this one keeps the
    // settings alive between the two processors. It comes after the temporary folders and is
    // therefore released before them.
    const juce::SharedResourcePointer<MySharedData> shared;
    juce::String productName;
    {
        VantorelProcessor processor;
        processor.loadSettings();
        // Kept because the processor is gone by the time its settings are looked up.
        productName = processor.getName();
        for (int i = 0; i < PresetQuickLaunch::numSlots; ++i)
            processor.setFavorite(i, "Preset " + juce::String(i));
        {
            PresetQuickLaunch row(&processor);
            row.setSize(1200, 30);
            press(*row.getButton(3), row.getButton(3)->getWidth() - 5); // emptied
            EXPECT_EQ(processor.getFavorite(3), "Preset 3") << "only written when the row goes";
        }
        EXPECT_EQ(processor.getFavorite(3), "");
        EXPECT_EQ(processor.getFavorite(9), "Preset 9");
        // Must follow the row's scope: the row hands over its slots when destroyed, and an earlier
        // save would still hold "Preset 3".
        processor.saveSettings();
    }

    const auto settings = shared->getSettingsFor(productName);
    EXPECT_EQ(settings["favorite0"].toString(), "Preset 0");
    // A missing property would also read as an empty string, so its presence is checked first: an
    // emptied slot is stored as empty, not left out.
    EXPECT_TRUE(settings.hasProperty("favorite3"));
    EXPECT_EQ(settings["favorite3"].toString(), "");

    VantorelProcessor later;
    later.loadSettings();
    PresetQuickLaunch row(&later);
    for (int i = 0; i < PresetQuickLaunch::numSlots; ++i)
        EXPECT_EQ(row.getButton(i)->getPresetName(), i == 3 ? juce::String() : "Preset " + juce::String(i)) << i;
}

// The pointer over a row in a window: the "x" of the slot under it turns dark red only while the pointer is
// within the slot's rightmost 25 pixels.
TEST_F(PresetQuickLaunchTest, TheHoveredRemoveMarkIsDarkRed)
{
    plugin.setFavorite(0, "Alpha");
    plugin.setFavorite(1, "Beta");
    PresetQuickLaunch row(&plugin);
    row.setBounds(200, 200, 650, 30);
    // Gives the row a window peer, which moveTo needs for passing on its mouse events.
    row.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    row.setVisible(true);
    pump(100);
    auto& alpha = *row.getButton(0);
    const auto screen = alpha.getScreenBounds();

    // The pointer moved on the display server, and the move as the window's peer reports it.
    auto moveTo = [&](int x) {
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition(
            { static_cast<float>(x), static_cast<float>(screen.getCentreY()) });
        // The peer takes positions relative to its window. With the row at x = 200 and the first
        // slot 4 pixels in, the first move goes to screen x 224 and row x 24.
        const juce::Point<float> onRow(static_cast<float>(x - row.getScreenX()),
                                       static_cast<float>(screen.getCentreY() - row.getScreenY()));
        row.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, onRow, {},
                                        juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        pump(20);
    };
    auto markColour = [&] {
        const auto image = paintOf(alpha);
        const auto mark = alpha.getMarkArea().toNearestInt();
        // A default colour is transparent, so it stands for "no dark red found" unless a pixel
        // below replaces it.
        juce::Colour strongest;
        for (int y = mark.getY(); y < mark.getBottom(); ++y)
            for (int x = mark.getX(); x < mark.getRight(); ++x)
            {
                const auto p = image.getPixelAt(x, y);
                // Dark red has no green or blue, so the pixel's own green and blue count in full
                // as difference.
                if (std::abs(p.getRed() - juce::Colours::darkred.getRed()) + p.getGreen() + p.getBlue() < 40)
                    strongest = p;
            }
        return strongest;
    };

    moveTo(screen.getX() + 20);
    // Confirms that the slot itself is hovered, so the two checks below show that hovering the
    // name does not colour the mark.
    ASSERT_TRUE(alpha.isMouseOver(true));
    EXPECT_FALSE(alpha.isRemoveHovered());
    EXPECT_TRUE(markColour().isTransparent());

    moveTo(screen.getRight() - 10);
    EXPECT_TRUE(alpha.isRemoveHovered());
    EXPECT_FALSE(markColour().isTransparent());

    const auto whole = juce::Image(juce::Image::ARGB, 650, 30, true);
    {
        // Painted while the pointer still rests on the "x", so the picture shows the hovered
        // state.
        auto image = whole;
        juce::Graphics g(image);
        row.paintEntireComponent(g, false);
        ReviewImages::write(image.rescaled(1300, 60), "favourites-row-hovered");
    }
    row.removeFromDesktop();
}
