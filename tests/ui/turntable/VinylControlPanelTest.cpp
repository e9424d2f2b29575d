/*
 * Checks the vinyl control panel in its two forms, inside a host and stand-alone. Each test first
 * calls make, which builds the processor under a wrapper type and, stand-alone, puts a test device
 * with four active inputs in place. The tests then work the panel's lists and buttons and read the
 * deck's vinyl adaptor to see a choice arrive. The input mask is shared by all tests, so make sets
 * it again each time.
 */
#include "ui/editor/EditorFixture.h"

#include "support/ProcessorFixture.h"
#include "support/ReviewImages.h"
#include "support/TestAudioDevice.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/vinyl/VinylAdaptor.h"
#include "ui/turntable/VL_VinylControlPanel.h"

namespace
{
using R = juce::Rectangle<int>;
using W = juce::AudioProcessor::WrapperType;

// Which of the test device's inputs are active; the device reads it whenever it is asked.
juce::BigInteger& activeInputs()
{
    static juce::BigInteger mask;
    return mask;
}

juce::StringArray itemTexts(const juce::ComboBox& box)
{
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add(box.getItemText(i));
    return texts;
}

juce::Image paintOf(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    // The panel colour goes in first, so areas the panel leaves unpainted do not stay transparent.
    // paintEntireComponent then draws the children too, which a bare paint() would leave out.
    g.fillAll(c.findColour(StyleSheet::panelColorId));
    c.paintEntireComponent(g, false);
    return image;
}
} // namespace

class VinylPanel : public EditorTest
{
protected:
    // A processor made under the wrapper type, with the test device current when stand-alone.
    void make(W type)
    {
        const PinnedWrapper pinned(type);
        processor = std::make_unique<VantorelProcessor>();
        if (type == W::wrapperType_Standalone)
        {
            auto& manager = shared->getDeviceManager();
            manager.addAudioDeviceType(std::make_unique<TestAudioDeviceType>([] { return activeInputs(); }));
            manager.setCurrentAudioDeviceType("Test", true);
        }
        // 0xf has bits 0 to 3 set: inputs 1 to 4 are active, which makes two pairs.
        activeInputs() = 0xf;
    }

    // Needs make to have run, since the processor is null until then.
    VinylAdaptor& adaptor() { return processor->getDeck()->getVinylAdaptor(); }

    std::unique_ptr<VantorelProcessor> processor;
};

TEST_F(VinylPanel, InAHostOnlyTheFormatListTheAdvancedSwitchAndTheInputPanelShow)
{
    for (const auto type : { W::wrapperType_VST3, W::wrapperType_Undefined })
    {
        make(type);
        VL_VinylControlPanel panel(processor.get());
        EXPECT_EQ(panel.getWidth(), 500);
        EXPECT_EQ(panel.getHeight(), 220);
        for (auto* child : panel.getChildren())
        {
            const bool shown = child == &panel.getFormatList() || child == &panel.getAdvancedButton()
                               || child == panel.getAdaptorPanel();
            EXPECT_EQ(child->isVisible(), shown) << child->getName();
        }
        ASSERT_NE(panel.getAdaptorPanel(), nullptr);
        // The input panel fits above the "Advanced" button, and lays itself out for that height.
        EXPECT_EQ(panel.getAdaptorPanel()->getBounds(), R(4, 30, 492, 162));
        EXPECT_EQ(panel.getFormatList().getBounds(), R(20, 120, 120, 20));
        // The order counts: the settings store an item's index, and index 5 has to mean serato.
        EXPECT_EQ(itemTexts(panel.getFormatList()),
                  juce::StringArray(
                      { "none", "ms pinky", "traktor", "traktor MKII", "torq", "serato", "mixvibes", "mixvibes CDJ" }));
        EXPECT_EQ(panel.getPairList().getNumItems(), 0) << "a host chooses the inputs";

        // "Advanced" uncovers the input panel's lower row; its button ends up at the same height.
        auto& advanced = panel.getAdvancedButton();
        EXPECT_EQ(advanced.getBounds(), R(20, 196, 70, 20));
        // triggerClick posts the click, so the new height is there only after the pump.
        advanced.triggerClick();
        pump(20);
        // The panel grows by 50, from 220 to 270. The input panel then ends at 30 + 235 = 265,
        // where before it ended at 30 + 162 = 192, just above the button at 196.
        EXPECT_EQ(panel.getHeight(), 270);
        EXPECT_EQ(advanced.getBounds(), R(20, 196, 70, 20));
        EXPECT_EQ(panel.getAdaptorPanel()->getBounds(), R(4, 30, 492, 235)) << "inside the grown panel";
        advanced.triggerClick();
        pump(20);
        EXPECT_EQ(panel.getHeight(), 220);
        EXPECT_EQ(advanced.getY(), 196);
    }
}

TEST_F(VinylPanel, TheHelpTextFollowsTheProcessorsInputChannels)
{
    make(W::wrapperType_VST3);
    ProcessorFixture fixture(*processor);
    for (const auto& [inputs, text] : { std::pair<int, juce::String> { 2, VL_VinylControlPanel::fewInputsHelp },
                                        { 4, VL_VinylControlPanel::manyInputsHelp } })
    {
        // The inputs are set before the panel is made, so its text answers to the count it finds
        // when it opens.
        ASSERT_TRUE(fixture.prepare(44100.0, 512, inputs, 2)) << inputs;
        VL_VinylControlPanel panel(processor.get());
        EXPECT_EQ(panel.getHelpText(), text) << inputs;
    }
}

TEST_F(VinylPanel, StandaloneTheFormatChoosesTheDecksTimecodeAndThePairItsInputs)
{
    make(W::wrapperType_Standalone);
    processor->setVinylControl(0, TimecodeReader::none);
    VL_VinylControlPanel panel(processor.get());
    auto& formats = panel.getFormatList();
    auto& pairs = panel.getPairList();

    EXPECT_EQ(itemTexts(pairs), juce::StringArray({ "In 1 & In 2", "In 3 & In 4" }));
    EXPECT_EQ(formats.getSelectedItemIndex(), 0);
    EXPECT_FALSE(pairs.isVisible());
    EXPECT_FALSE(panel.getAudioSettingsButton().isVisible());

    // A synchronous notification runs the panel's handler before the call returns, so no pump is
    // needed before the checks.
    formats.setSelectedItemIndex(5, juce::sendNotificationSync);
    EXPECT_EQ(adaptor().getVinylType(), TimecodeReader::serato);
    EXPECT_TRUE(adaptor().isEnabled());
    EXPECT_TRUE(pairs.isVisible());
    EXPECT_TRUE(panel.getAudioSettingsButton().isVisible());
    EXPECT_EQ(pairs.getBounds(), R(20, 142, 120, 20));
    EXPECT_EQ(panel.getAudioSettingsButton().getBounds(), R(140, 142, 20, 20));

    // The adaptor's channel is the first input of the pair, counted from 0: index 1 is In 3 & In
    // 4, so channel 2.
    pairs.setSelectedItemIndex(1, juce::sendNotificationSync);
    EXPECT_EQ(adaptor().getChannel(), 2);

    // A device change that leaves input 4 inactive disables its pair.
    activeInputs() = 0x7;
    // 0x7 leaves inputs 1 to 3, so the first pair stays whole and the second loses In 4. The
    // message is delivered during the pump.
    shared->getDeviceManager().sendChangeMessage();
    pump(30);
    // isItemEnabled takes item ids, which start at 1 here, while the selected index starts at 0:
    // id 2 and index 1 are the same pair.
    EXPECT_TRUE(pairs.isItemEnabled(1));
    EXPECT_FALSE(pairs.isItemEnabled(2));
    EXPECT_EQ(pairs.getSelectedItemIndex(), 1) << "the deck still reads the pair it was given";

    formats.setSelectedItemIndex(0, juce::sendNotificationSync);
    EXPECT_FALSE(adaptor().isEnabled());
    EXPECT_FALSE(pairs.isVisible());
    EXPECT_FALSE(panel.getAudioSettingsButton().isVisible());
}

TEST_F(VinylPanel, TheAudioSettingsButtonOpensTheDeviceWindowAndTheVinylPanelStaysOpen)
{
    make(W::wrapperType_Standalone);
    Screen::show(new VL_VinylControlPanel(processor.get()), "Vinyl Control");
    auto* panel = dynamic_cast<VL_VinylControlPanel*>(openPanelContent("Vinyl Control"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->getAudioSettingsButton().getTooltip().contains("Audio & Midi"));
    click(panel->getAudioSettingsButton());
    // Both titles are expected, the older window first: opening the second must not close the
    // first.
    EXPECT_EQ(openPanelTitles(), juce::StringArray({ "Vinyl Control", "Audio & Midi" }));
}

TEST_F(VinylPanel, SettingsKeepBothChoicesAndStoredNumbersThatNameNoItemSelectNothing)
{
    make(W::wrapperType_Standalone);
    VL_VinylControlPanel panel(processor.get());
    panel.getFormatList().setSelectedItemIndex(5, juce::sendNotificationSync);
    panel.getPairList().setSelectedItemIndex(1, juce::sendNotificationSync);

    juce::ValueTree settings("settings");
    panel.saveSettings(settings);
    const auto stored = settings.getChildWithName("Controllers").getChildWithName("vinylType");
    ASSERT_TRUE(stored.isValid());
    EXPECT_EQ((int) stored["vinylType"], 5);
    EXPECT_EQ((int) stored["vinylInputs"], 1);

    // The deck is moved away from the stored choices, so the checks below pass only if loading
    // really applies them.
    processor->setVinylControl(0, TimecodeReader::none);
    adaptor().setChannel(0);
    VL_VinylControlPanel reopened(processor.get());
    reopened.loadSettings(settings);
    pump(30);
    EXPECT_EQ(reopened.getFormatList().getSelectedItemIndex(), 5);
    EXPECT_EQ(reopened.getPairList().getSelectedItemIndex(), 1);
    EXPECT_EQ(adaptor().getVinylType(), TimecodeReader::serato) << "applied as a user's choice";
    EXPECT_EQ(adaptor().getChannel(), 2);

    // 12 is past the eight formats, 2 is past the two pairs, and the others are negative, text or
    // void. Converted to int, "x" and a void var both give 0, which would select the first item,
    // so loading has to look at the type as well.
    for (const auto& [type, inputs] : { std::pair<juce::var, juce::var> { 12, -3 }, { -1, 2 }, { "x", juce::var() } })
    {
        juce::ValueTree bad("settings");
        auto node = bad.getOrCreateChildWithName("Controllers", nullptr).getOrCreateChildWithName("vinylType", nullptr);
        node.setProperty("vinylType", type, nullptr);
        node.setProperty("vinylInputs", inputs, nullptr);
        VL_VinylControlPanel fresh(processor.get());
        // Both lists are cleared without a notification, so a -1 afterwards shows that loading
        // selected nothing.
        fresh.getFormatList().setSelectedItemIndex(-1, juce::dontSendNotification);
        fresh.getPairList().setSelectedItemIndex(-1, juce::dontSendNotification);
        fresh.loadSettings(bad);
        pump(30);
        EXPECT_EQ(fresh.getFormatList().getSelectedItemIndex(), -1) << type.toString();
        EXPECT_EQ(fresh.getPairList().getSelectedItemIndex(), -1) << inputs.toString();
    }
}

TEST_F(VinylPanel, ReviewImagesOfBothForms)
{
    make(W::wrapperType_VST3);
    VL_VinylControlPanel panel(processor.get());
    ReviewImages::write(paintOf(panel), "VinylControlPanel");
    // The same panel is painted again after the click. paintOf takes the size at that moment, so
    // the second image is 270 high.
    panel.getAdvancedButton().triggerClick();
    pump(20);
    ReviewImages::write(paintOf(panel), "VinylControlPanel_Advanced");
}
