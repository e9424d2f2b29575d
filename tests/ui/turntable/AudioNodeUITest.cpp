/*
 * Checks the panel that shows an audio node's meter, mute button and pan knob: its layout, which
 * parameters its controls are bound to, its painted title and the timer that fades its text
 * colour. The colour tests call the timer callback by hand, so each step is under their control.
 * The last test builds the deck and sampler chains and follows their first panel back to the node
 * it shows.
 */
#include <gtest/gtest.h>

#include "framework/nodes/AudioNode.h"
#include "support/TemporaryMakerFolders.h"
#include "turntable/deck/Turntable.h"
#include "ui/rack/RackTestChains.h"
#include "ui/sampler/SimpleHolder.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/turntable/AudioNodeUI.h"

namespace
{
using R = juce::Rectangle<int>;

juce::Image paintOf(AudioNodeUI& panel)
{
    juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    juce::Graphics g(image);
    panel.paint(g);
    return image;
}

// Compares over the size of a only, so both images must be equally large; two empty images count
// as the same.
bool samePixels(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}
} // namespace

TEST(AudioNodeUI, KeepsItsWidthAndLaysOutTheMeterMuteAndPanByHeight)
{
    // Declared first, so the temporary folders stay in place until the node and the panel are
    // gone.
    const TemporaryMakerFolders folders;
    AudioNode node("out");
    AudioNodeUI panel(&node, "Sampler 1");
    struct Case
    {
        int w, h;
        R meter, mute, pan;
    };
    // Width is fixed at 100, even when 160 is asked for. The meter takes the height less 24, while
    // mute and pan hang from the bottom edge at height - 81 and height - 51: at 200 that is 176,
    // 119 and 149.
    for (const auto& c : { Case { 100, 100, { 5, 20, 40, 76 }, { 59, 19, 25, 25 }, { 47, 49, 51, 51 } },
                           Case { 100, 200, { 5, 20, 40, 176 }, { 59, 119, 25, 25 }, { 47, 149, 51, 51 } },
                           Case { 160, 100, { 5, 20, 40, 76 }, { 59, 19, 25, 25 }, { 47, 49, 51, 51 } } })
    {
        panel.setSize(c.w, c.h);
        EXPECT_EQ(panel.getWidth(), 100) << c.w;
        EXPECT_EQ(panel.getMeter().getBounds(), c.meter) << c.w << " x " << c.h;
        EXPECT_EQ(panel.getMuteButton().getBounds(), c.mute) << c.w << " x " << c.h;
        EXPECT_EQ(panel.getPanKnob().getBounds(), c.pan) << c.w << " x " << c.h;
    }
    EXPECT_EQ(panel.getMeter().getAudioNode(), &node);
    EXPECT_EQ(panel.getMeter().getSlider()->getMidiParam(), &node.volume);
    EXPECT_EQ(panel.getMuteButton().getMidiParam(), &node.mute);
    EXPECT_EQ(panel.getPanKnob().getMidiParam(), &node.pan);
    EXPECT_TRUE(panel.getMeter().getName().isEmpty());
    EXPECT_FALSE(panel.getSoloButton().isVisible());
}

TEST(AudioNodeUI, PanResetsToTheCentre)
{
    const TemporaryMakerFolders folders;
    AudioNode node("out");
    // Starts from a different default, so that the 0.5 below can only come from building the
    // panel.
    node.pan.setDefaultValue(0.9f, true);
    AudioNodeUI panel(&node, "Mixer");
    EXPECT_FLOAT_EQ(node.pan.getDefaultValue(), 0.5f);
}

TEST(AudioNodeUI, TheTitleIsTheNameInCapitals)
{
    const TemporaryMakerFolders folders;
    StyleSheet sheet;
    AudioNode node("out");
    AudioNodeUI named(&node, "Sampler 1"), capitals(&node, "SAMPLER 1"), empty(&node, "");
    for (auto* p : { &named, &capitals, &empty })
        p->setLookAndFeel(&sheet);
    // The first comparison alone would also pass if no title were drawn; the empty name rules that
    // out.
    EXPECT_TRUE(samePixels(paintOf(named), paintOf(capitals)));
    EXPECT_FALSE(samePixels(paintOf(named), paintOf(empty)));
    // Detaches the panels from the local style sheet before any of them is destroyed.
    for (auto* p : { &named, &capitals, &empty })
        p->setLookAndFeel(nullptr);
}

TEST(AudioNodeUI, TheTextColourFadesUntilItHasTheLookAndFeelsHue)
{
    const TemporaryMakerFolders folders;
    AudioNode node("out");
    // These panels have no look-and-feel of their own and fall back on the default one, which must
    // therefore know the text colour.
    auto& defaults = juce::LookAndFeel::getDefaultLookAndFeel();
    ASSERT_TRUE(defaults.isColourSpecified(StyleSheet::textColorId));
    const auto target = defaults.findColour(StyleSheet::textColorId).darker(0.4f);

    AudioNodeUI settled(&node, "a");
    // Already at the target, so a single tick is enough to stop the timer.
    settled.setColour(StyleSheet::textColorId, target);
    ASSERT_TRUE(settled.isTimerRunning());
    settled.timerCallback();
    EXPECT_FALSE(settled.isTimerRunning());

    AudioNodeUI fading(&node, "b");
    // Half a turn is as far as a hue can be from the target, so one tick cannot finish the fade.
    fading.setColour(StyleSheet::textColorId, target.withRotatedHue(0.5f).withSaturation(1.0f));
    fading.timerCallback();
    EXPECT_TRUE(fading.isTimerRunning());

    // A grey target has no hue to reach: the fade ends once its steps no longer change the colour.
    const auto kept = defaults.findColour(StyleSheet::textColorId);
    defaults.setColour(StyleSheet::textColorId, juce::Colours::grey);
    AudioNodeUI towardsGrey(&node, "c");
    towardsGrey.setColour(StyleSheet::textColorId, juce::Colours::blue);
    int ticks = 0;
    // The limit of 1000 ends the loop even if the fade never settles, and turns a hang into a
    // failed expectation.
    while (towardsGrey.isTimerRunning() && ticks < 1000)
    {
        towardsGrey.timerCallback();
        ++ticks;
    }
    defaults.setColour(StyleSheet::textColorId, kept);
    EXPECT_FALSE(towardsGrey.isTimerRunning()) << "still fading after " << ticks << " ticks";
    EXPECT_LT(ticks, 200);
}

TEST(AudioNodeUI, IsTheFirstPanelOfTheDecksAndTheSamplersRowsAndOfTheirTornOffCopies)
{
    DeckChain deck;
    SamplerChain sampler;
    struct Case
    {
        EffectsHost* chain;
        AudioNode* node;
    };
    for (const auto& c : { Case { deck.chain, &deck.manager.getTurntable(0)->getOutputNode() },
                           Case { sampler.chain, &sampler.player.getOutputNode() } })
    {
        // A panel may come wrapped in a holder, so that is opened first. dynamic_cast gives null
        // for a null pointer, so an empty holder ends as null as well.
        auto nodePanelOf = [](juce::Component* panel) {
            if (auto* holder = dynamic_cast<SimpleHolder*>(panel))
                panel = holder->getChild();
            return dynamic_cast<AudioNodeUI*>(panel);
        };
        auto rows = c.chain->buildUIArray();
        auto* first = nodePanelOf(rows[0]);
        ASSERT_NE(first, nullptr) << c.chain->getName();
        EXPECT_EQ(first->getNode(), c.node);
        EXPECT_EQ(first->getName(), c.chain->getDisplayName());
        // The rows come as plain pointers that the caller has to delete, once the first panel has
        // been examined.
        for (auto* row : rows)
            delete row;

        // Asks for the same control a second time, outside the rows; this copy has to show the
        // same node.
        std::unique_ptr<juce::Component> torn(c.chain->getControlComp(0));
        ASSERT_NE(nodePanelOf(torn.get()), nullptr) << c.chain->getName();
        EXPECT_EQ(nodePanelOf(torn.get())->getNode(), c.node);
    }
}
