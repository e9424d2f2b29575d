/*
 * Opens the main screen over a real processor and checks where its controls lie, what they are
 * bound to and how the mode buttons and the processor keep in step. Two tests go through
 * createEditor, since the mode controls then sit in the frame's toolbar row; the others build the
 * screen alone. The screen works on the processor the fixture owns, so it is closed before that
 * processor goes. Posted work, such as change messages or the first click of the deck view, needs
 * a pump before the state is read.
 */
#include "ui/editor/EditorFixture.h"

#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/deck/TurntableManager.h"
#include "turntable/vinyl/VinylAdaptor.h"
#include "ui/meters/AudioLevelIndicator.h"
#include "ui/meters/MidiLevelIndicator.h"
#include "ui/rack/PadDetailsRow.h"
#include "ui/sampler/PadsContainer.h"
#include "ui/turntable/CrossfaderCurveGraph.h"
#include "ui/turntable/FreqBarDisplay.h"
#include "ui/turntable/MidiControlUI.h"
#include "ui/turntable/PlaySpeedControl.h"
#include "ui/turntable/TT_LinearWaveDisplay.h"
#include "ui/turntable/VL_VinylControlPanel.h"
#include "ui/turntable/VantorelEditor.h"

#include <functional>
#include <vector>

namespace
{
using R = juce::Rectangle<int>;
using W = juce::AudioProcessor::WrapperType;

// The component's own rectangle mapped into top's coordinates. getBounds() cannot give this for a
// grandchild, as it counts from the direct parent.
R boundsIn(juce::Component& top, juce::Component& c) { return top.getLocalArea(&c, c.getLocalBounds()); }
} // namespace

class MainScreen : public EditorTest
{
protected:
    Turntable& deck() { return *processor->getDeck(); }

    // Held by pointer so a test can destroy it and make another under a different wrapper type.
    std::unique_ptr<VantorelProcessor> processor { std::make_unique<VantorelProcessor>() };
};

TEST_F(MainScreen, LaysTheDeckOutAboveAndTheDetailsRowBelow)
{
    VantorelEditor screen(processor.get());
    EXPECT_EQ(screen.getName(), "Container");
    ASSERT_EQ(screen.getBounds(), R(0, 0, 1100, 370));

    // The height of 370 is halved into 185 for the deck view and 185 for the details row. The
    // three small buttons are centred on the graph's left edge, middle and right edge: the graph
    // spans 921 to 1066, and 916 + 5 = 921, 1061 + 5 = 1066.
    const std::pair<juce::Component*, R> placed[] = {
        { &screen.getDeckView(), R(0, 0, 1100, 185) },
        { &screen.getFreqBar(), R(275, 2, 550, 20) },
        { &screen.getPlaySpeed(), R(1071, 4, 25, 132) },
        { &screen.getOutputMeter(), R(1071, 141, 10, 40) },
        { &screen.getCurveGraph(), R(921, 141, 145, 40) },
        { &screen.getCrossPointButton(0), R(916, 130, 10, 10) },
        { &screen.getCrossPointButton(1), R(988, 130, 10, 10) },
        { &screen.getCrossPointButton(2), R(1061, 130, 10, 10) },
        { &screen.getCrossfader(), R(921, 154, 145, 26) },
        { &screen.getDetailsRow(), R(0, 185, 1100, 185) },
    };
    for (const auto& [c, bounds] : placed)
    {
        EXPECT_EQ(c->getBounds(), bounds) << c->getName();
        EXPECT_EQ(c->getParentComponent(), &screen) << c->getName();
        EXPECT_TRUE(c->isVisible()) << c->getName();
    }
    EXPECT_FALSE(screen.getDetailsRow().getResizeCorner().isVisible());
    // The crossfader and its graph lie over the deck view, the details row over everything.
    const auto order = [&screen](juce::Component& c) { return screen.getIndexOfChildComponent(&c); };
    // A child with a higher index is painted later and gets the mouse first, so these indices are
    // the stacking order.
    EXPECT_GT(order(screen.getCrossfader()), order(screen.getCurveGraph()));
    EXPECT_GT(order(screen.getCurveGraph()), order(screen.getDeckView()));
    EXPECT_EQ(order(screen.getDetailsRow()), screen.getNumChildComponents() - 1);

    auto* pads = dynamic_cast<PadsContainer*>(screen.getDeckView().getDeckViews().getView(0));
    ASSERT_NE(pads, nullptr);
    pump(30); // the deck view opens its first view with a posted click
    ASSERT_TRUE(pads->isVisible()) << "the pads are the deck view's open view";
    EXPECT_EQ(boundsIn(screen, *pads->getPad(0)), R(41, 115, 44, 44));

    // What each control is bound to.
    auto& manager = processor->getTurntableManager();
    EXPECT_EQ(screen.getCrossfader().getMidiParam(), processor->getMidiParam(0));
    EXPECT_EQ(screen.getPlaySpeed().getMidiParam(), deck().getMidiParam(Turntable::playSpeedParam));
    EXPECT_EQ(screen.getCurveGraph().getManager(), &manager);
    EXPECT_EQ(screen.getOutputMeter().getAudioNode(), &processor->getOutputNode());
    // Passes for a meter without a slider as well as for one whose slider is hidden.
    EXPECT_EQ(screen.getOutputMeter().getSlider() != nullptr && screen.getOutputMeter().getSlider()->isVisible(),
              false);
    EXPECT_EQ(screen.getVinylMeter().getAudioNode(), processor->getVinylAudioNode());
    EXPECT_EQ(screen.getMidiMeter().source, processor.get());
    EXPECT_EQ(screen.getDetailsRow().getReference(), &manager.getFocusedItem());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(screen.getCrossPointButton(i).getMidiParam(), &manager.getCutButton(i));
    EXPECT_EQ(screen.getSyncButton().getMidiParam(), deck().getMidiParam(Turntable::syncParam));
    EXPECT_EQ(screen.getSlipButton().getMidiParam(), deck().getMidiParam(Turntable::syncLockParam));

    // At another size the same rules hold.
    screen.setSize(900, 300);
    // Distances from the right edge and from the middle stay the same: x is 900 - 29 = 871 as 1100
    // - 29 = 1071 before, and the height is 150 - 53 = 97 as 185 - 53 = 132 before.
    EXPECT_EQ(screen.getPlaySpeed().getBounds(), R(871, 4, 25, 97));
    EXPECT_EQ(screen.getCurveGraph().getBounds(), R(721, 106, 145, 40));
    EXPECT_EQ(screen.getDetailsRow().getBounds(), R(0, 150, 900, 150));
}

TEST_F(MainScreen, OpeningCentresTheCrossfaderAndLeavesThePlaySpeedAlone)
{
    // Both are set before the screen is built, so a change can only come from its constructor: the
    // crossfader goes from 0.2 to 0.5 and the speed stays at 3.
    processor->getMidiParam(0)->setParamValue(0.2f);
    deck().param(Turntable::playSpeedParam).setParamValue(3.0f);
    ASSERT_NEAR(deck().param(Turntable::playSpeedParam).getParamValue(), 3.0f, 1e-4f);

    VantorelEditor screen(processor.get());
    EXPECT_NEAR(processor->getMidiParam(0)->getParamValue(), 0.5f, 1e-6f);
    EXPECT_NEAR(deck().param(Turntable::playSpeedParam).getParamValue(), 3.0f, 1e-4f);
    // A reset of the crossfader brings it back to the middle as well.
    EXPECT_NEAR(processor->getMidiParam(0)->getDefaultValue(), 0.5f, 1e-6f);
}

TEST_F(MainScreen, TheEditorPlacesTheModeControlsInItsToolbarRowAndBuildsItsPalette)
{
    for (const auto type : { W::wrapperType_VST3, W::wrapperType_Standalone })
    {
        SCOPED_TRACE(type == W::wrapperType_VST3 ? "VST3" : "Standalone");
        // The old processor goes first, then the type is pinned, as the new one takes its wrapper
        // type while it is constructed. The pin has to be in scope at that moment.
        processor.reset();
        const PinnedWrapper pinned(type);
        processor = std::make_unique<VantorelProcessor>();
        ASSERT_EQ(processor->wrapperType, type);
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
        auto& frame = dynamic_cast<AP_Editor&>(*editor).layout;
        auto* screen = dynamic_cast<VantorelEditor*>(frame.getContent());
        ASSERT_NE(screen, nullptr);

        struct Item
        {
            juce::Component* c;
            int x, width;
        };
        // The items stand side by side without gaps, each x being the previous x plus its width:
        // 91 + 50 = 141, 141 + 20 = 161, and so on to 386 + 5 = 391 for the DAW button.
        std::vector<Item> expected { { &screen->getSyncButton(), 91, 50 },     { &screen->getSlipButton(), 141, 20 },
                                     { &screen->getControlLabel(), 161, 100 }, { &screen->getVinylButton(), 261, 60 },
                                     { &screen->getVinylMeter(), 321, 5 },     { &screen->getMidiButton(), 326, 60 },
                                     { &screen->getMidiMeter(), 386, 5 } };
        if (type != W::wrapperType_Standalone)
            expected.push_back({ &screen->getDawButton(), 391, 50 });

        ASSERT_EQ((size_t) frame.extraItems.size(), expected.size());
        for (int i = 0; i < (int) expected.size(); ++i)
        {
            const auto& item = expected[(size_t) i];
            EXPECT_EQ(frame.extraItems[i], item.c) << i;
            EXPECT_EQ(item.c->getParentComponent(), &frame) << i;
            EXPECT_EQ(item.c->getBounds(), R(item.x, 2, item.width, 21)) << i;
            EXPECT_TRUE(item.c->isVisible()) << i;
        }
        if (type == W::wrapperType_Standalone)
        {
            // Stand-alone there is no host to follow, so the button exists but is left without a
            // parent.
            EXPECT_EQ(screen->getDawButton().getParentComponent(), nullptr);
        }

        EXPECT_EQ(juce::LookAndFeel::getDefaultLookAndFeel().findColour(StyleSheet::baseColorId),
                  juce::Colours::seagreen.withBrightness(0.12f));

        // The controls go with the screen, and leave the frame as they go.
        editor.reset();
    }
}

TEST_F(MainScreen, TheTextsOfTheModeControls)
{
    VantorelEditor screen(processor.get());
    EXPECT_EQ(screen.getSyncButton().getTooltip(), "Sync\nResync loops to the DAW");
    EXPECT_EQ(screen.getSlipButton().getTooltip(),
              "Slip Mode\nAutomatically resync this turntable whenever not scratching or looping");
    EXPECT_EQ(screen.getMidiButton().getTooltip(), "Control the turntable with a midi platter");
    EXPECT_EQ(screen.getVinylButton().getTooltip(), "Vinyl");
    EXPECT_EQ(screen.getDawButton().getButtonText(), "DAW");
    EXPECT_EQ(screen.getControlLabel().getText(), "Control");
    EXPECT_FALSE(screen.getControlLabel().isEditableOnSingleClick());
    EXPECT_TRUE(screen.getControlLabel().getFont().isItalic());
    EXPECT_EQ(screen.getControlLabel().getJustificationType(), juce::Justification::centredRight);
    // The on colour fills a text button while its toggle state is on, so it shows only when the
    // mode is active.
    EXPECT_EQ(screen.getMidiButton().findColour(juce::TextButton::buttonOnColourId), juce::Colours::greenyellow);
    EXPECT_EQ(screen.getVinylButton().findColour(juce::TextButton::buttonOnColourId), juce::Colours::lightgreen);
}

TEST_F(MainScreen, DawModeHandsTheDeckToTheHostAndGreysTheOtherInputsOut)
{
    VantorelEditor screen(processor.get());
    // A click toggles, so the first one means "on" only if the button starts off.
    ASSERT_FALSE(screen.getDawButton().getToggleState());

    click(screen.getDawButton());
    EXPECT_TRUE(processor->isUsingAutomation());
    EXPECT_FALSE(screen.getVinylButton().isEnabled());
    EXPECT_FALSE(screen.getMidiButton().isEnabled());

    click(screen.getDawButton());
    EXPECT_FALSE(processor->isUsingAutomation());
    EXPECT_TRUE(screen.getVinylButton().isEnabled());
    EXPECT_TRUE(screen.getMidiButton().isEnabled());

    // A screen opened while the deck follows the host shows it so.
    processor->setToUseAutomation(true);
    // No click reaches this second screen, so it has to read the mode from the processor when it
    // is built.
    VantorelEditor second(processor.get());
    EXPECT_TRUE(second.getDawButton().getToggleState());
    EXPECT_FALSE(second.getMidiButton().isEnabled());
}

TEST_F(MainScreen, TheVinylButtonFollowsTheDecksVinylControlAtTheNextChangeMessage)
{
    VantorelEditor screen(processor.get());
    // Starts from a known off state; the check after the change to serato would mean nothing if
    // the button were already on.
    processor->setVinylControl(0, TimecodeReader::none);
    processor->sendChangeMessage();
    pump(30);
    EXPECT_FALSE(screen.getVinylButton().getToggleState());

    processor->setVinylControl(0, TimecodeReader::serato);
    EXPECT_FALSE(screen.getVinylButton().getToggleState()) << "not before the processor says so";
    // The message loop delivers the message later, so the button changes during the pump and not
    // in this call.
    processor->sendChangeMessage();
    pump(30);
    EXPECT_TRUE(screen.getVinylButton().getToggleState());
}

TEST_F(MainScreen, TheVinylAndMidiButtonsOpenTheirPanelsOverTheDisplayAndAClickBesideClosesThem)
{
    // The clicks go through a real window, which needs a display.
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    // The whole editor on the desktop: the buttons stand in its toolbar row and are clicked there.
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    editor->setVisible(true);
    auto& screen = *dynamic_cast<VantorelEditor*>(dynamic_cast<AP_Editor&>(*editor).layout.getContent());

    // isPanel carries the check for the panel's type, so both buttons can go through the same
    // steps in one loop.
    struct Case
    {
        juce::TextButton& button;
        const char* title;
        std::function<bool(juce::Component*)> isPanel;
    };
    const Case cases[] = {
        { screen.getVinylButton(), "Vinyl Control",
          [](juce::Component* c) { return dynamic_cast<VL_VinylControlPanel*>(c) != nullptr; } },
        { screen.getMidiButton(), "Midi Control",
          [](juce::Component* c) { return dynamic_cast<MidiControlUI*>(c) != nullptr; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(PeerMouse::click(c.button, c.button.getLocalBounds().getCentre()));
        pump(30);
        // The whole list is compared, so a panel left open by the previous case would fail here
        // too.
        ASSERT_EQ(openPanelTitles(), juce::StringArray(c.title));
        EXPECT_TRUE(c.isPanel(openPanelContent(c.title)));

        Screen* overlay = nullptr;
        // The overlay is a desktop window of its own and not a child of the editor. If several
        // were open, the last in the desktop's order would be taken.
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* s = dynamic_cast<Screen*>(juce::Desktop::getInstance().getComponent(i)))
                overlay = s;
        ASSERT_NE(overlay, nullptr);
        // The point 3, 3 is in the overlay's corner, beside the panel, so the overlay itself gets
        // the click and closes.
        ASSERT_TRUE(PeerMouse::click(*overlay, { 3, 3 }));
        pump(50);
        EXPECT_EQ(Screen::getNumOpen(), 0);
    }
    editor->removeFromDesktop();
}
