// Link mode from a strip container: arming, the click on a control outside the strip, and what ends it.
#include "ui/modulation/MetaModPanel.h"
#include "ui/modulation/ModLinking.h"
#include "ui/modulation/ModStripFixture.h"
#include "ui/toolkit/QV_Slider.h"

namespace
{
struct ScopedModifiers
{
    explicit ScopedModifiers(int flags)
    {
        ModLinking::setModifierQuery([flags] { return flags; });
    }
    ~ScopedModifiers() { ModLinking::setModifierQuery(nullptr); }
};

MidiParam* findParam(juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (auto* m = dynamic_cast<MidiParam*>(p); m != nullptr && m->getDisplayName() == name)
            return m;
    return nullptr;
}

// A window of its own holding one knob and one plain button, away from the strip.
struct KnobWindow : juce::Component
{
    explicit KnobWindow(MidiParam* p) : knob(p)
    {
        addAndMakeVisible(knob);
        addAndMakeVisible(button);
        knob.setBounds(10, 10, 60, 60);
        button.setBounds(90, 10, 60, 30);
        setSize(200, 100);
        setTopLeftPosition(40, 320);
        addToDesktop(juce::ComponentPeer::windowIsTemporary);
        setVisible(true);
    }
    QV_Slider knob;
    juce::TextButton button { "plain" };
};
} // namespace

class LinkMode : public ModStripFixture
{
protected:
    void TearDown() override
    {
        shared->linkMode = false;
        if (lfo != nullptr)
            lfo->clearLinks();
        ModStripFixture::TearDown();
    }

    // A strip whose first source is an LFO, and a knob on the main processor's "Crossfade".
    void openLfoAndKnob()
    {
        auto& row = openStrip();
        plugin->setMod(0, AutoMod::LFO);
        settle(200);
        container = row.getContainer(0);
        ASSERT_NE(container, nullptr);
        lfo = container->getSource();
        param = findParam(*processor, "Crossfade");
        ASSERT_NE(param, nullptr);
        window = std::make_unique<KnobWindow>(param);
        settle(100);
    }

    void arm()
    {
        moveTo(*container, { 120, 100 });
        ASSERT_TRUE(container->getLinkButton().isVisible());
        click(container->getLinkButton());
        ASSERT_TRUE(shared->linkMode);
    }

    int count() const { return param->getParam()->linkCount; }

    ModRow::ModContainer* container = nullptr;
    AutoMod::Ptr lfo;
    MidiParam* param = nullptr;
    std::unique_ptr<KnobWindow> window;
};

TEST_F(LinkMode, APlainClickLinksOnceAndEndsTheModeWithTheSourceFocused)
{
    openLfoAndKnob();
    const ScopedModifiers plain(0);
    const float crossfade = param->getParamValue();
    arm();
    EXPECT_EQ(shared->getFocusedMod(), lfo.get());
    EXPECT_EQ(shared->linkColour, lfo->getColour());

    click(window->knob);
    ASSERT_EQ(lfo->getNumLinks(), 1);
    EXPECT_FLOAT_EQ(lfo->getLink(0).depth, 0.5f);
    EXPECT_EQ(count(), 1);
    EXPECT_FALSE(shared->linkMode);
    EXPECT_EQ(shared->getFocusedMod(), lfo.get());
    EXPECT_FALSE(container->getLinkButton().getToggleState());
    EXPECT_EQ(param->getParamValue(), crossfade); // the click only linked

    // Again: reset to 0.5, still one link.
    lfo->setLinkDepth(0, 0.2f);
    arm();
    click(window->knob);
    EXPECT_EQ(lfo->getNumLinks(), 1);
    EXPECT_FLOAT_EQ(lfo->getLink(0).depth, 0.5f);
    EXPECT_EQ(count(), 1);

    // Switching the button off again ends the mode without linking.
    arm();
    click(container->getLinkButton());
    EXPECT_FALSE(shared->linkMode);
    EXPECT_EQ(shared->getFocusedMod(), lfo.get());
}

TEST_F(LinkMode, WithAModifierItStaysArmedAndTogglesOncePerClickAcrossStrips)
{
    openLfoAndKnob();
    // A second strip of the same object holds a second container of the same source, which hears the
    // same mouse-down.
    openStrip(plugin, { 520, 40 });
    arm();
    const ScopedModifiers shift(juce::ModifierKeys::shiftModifier);

    click(window->knob);
    EXPECT_EQ(lfo->getNumLinks(), 1);
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(shared->linkMode);

    click(window->knob);
    EXPECT_EQ(lfo->getNumLinks(), 0);
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(shared->linkMode);
    EXPECT_EQ(shared->getFocusedMod(), lfo.get());
}

TEST_F(LinkMode, AClickOnAnythingButAControlChangesNothing)
{
    openLfoAndKnob();
    const ScopedModifiers plain(0);
    arm();
    click(window->button);
    click(*window, { 180, 80 });
    click(*container, { 120, 12 }); // its header, away from the buttons
    EXPECT_EQ(lfo->getNumLinks(), 0);
    EXPECT_TRUE(shared->linkMode);
    EXPECT_EQ(shared->getFocusedMod(), lfo.get());
    EXPECT_TRUE(container->getLinkButton().getToggleState());
}

TEST_F(LinkMode, ClosingTheStripEndsItsLinkModeAndLaterClicksDoNothing)
{
    openLfoAndKnob();
    const ScopedModifiers plain(0);
    arm();
    rows.clear();
    // The armed button went with its strip, and so did the mode: the knob takes presses again.
    EXPECT_FALSE(shared->linkMode);
    shared->linkMode = true;
    click(window->knob);
    EXPECT_EQ(lfo->getNumLinks(), 0);
}

TEST_F(LinkMode, TheStripsMetaPanelLinksItsKnobToAControlOutsideAndClearsTheFocus)
{
    openLfoAndKnob();
    const ScopedModifiers plain(0);
    auto* panel = dynamic_cast<MetaModPanel*>(rows.front()->getMetaPanel());
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->getNumKnobs(), 2);
    EXPECT_TRUE(panel->isVisible());

    click(*panel->getKnob(0));
    EXPECT_EQ(shared->getFocusedMod(), panel->getSource(0));
    ASSERT_TRUE(panel->getLinkButton().isVisible());
    click(panel->getLinkButton());
    ASSERT_TRUE(shared->linkMode);

    click(window->knob);
    auto* meta = panel->getSource(0);
    ASSERT_EQ(meta->getNumLinks(), 1);
    EXPECT_FLOAT_EQ(meta->getLink(0).depth, 0.5f);
    EXPECT_EQ(lfo->getNumLinks(), 0);
    EXPECT_FALSE(shared->linkMode);
    EXPECT_EQ(shared->getFocusedMod(), nullptr);
    meta->clearLinks();
}
