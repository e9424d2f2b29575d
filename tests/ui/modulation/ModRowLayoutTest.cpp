// The strip's layout: a new processor's strip, "+", a container's header and editor, focus by clicking.
#include "ui/modulation/BlankModUI.h"
#include "support/MessagePump.h"
#include "support/ReviewImages.h"
#include "ui/modulation/ModStripFixture.h"

namespace
{
int groupWidth(ModRow& row)
{
    return row.getAddButton().getRight()
           - (row.getNumContainers() > 0 ? row.getContainer(0)->getX() : row.getAddButton().getX());
}
} // namespace

using ModRowLayout = ModStripFixture;

TEST_F(ModRowLayout, ANewProcessorsStripShowsOnePinnedBlankContainerCentredAndTwoMetaSources)
{
    auto& row = openStrip();
    EXPECT_EQ(row.getBounds().getWidth(), 430);
    EXPECT_EQ(row.getHeight(), 210);
    ASSERT_EQ(row.getNumContainers(), 1);
    auto* container = row.getContainer(0);
    EXPECT_TRUE(container->isPinned());
    EXPECT_NE(dynamic_cast<BlankModUI*>(container->getEditor()), nullptr);
    EXPECT_EQ(plugin->getNumMetaMods(), 2);

    // The meta panel takes the left 120 px; the viewport is the rest less 4 px each side, and the group
    // of 250 + 2 + 20 sits in its middle.
    ASSERT_NE(row.getMetaPanel(), nullptr);
    EXPECT_EQ(row.getMetaPanel()->getBounds(), juce::Rectangle<int>(0, 0, 120, 210));
    auto& viewport = row.getViewport();
    EXPECT_EQ(viewport.getBounds(), juce::Rectangle<int>(124, 0, 302, 210));
    EXPECT_EQ(groupWidth(row), 272);
    EXPECT_EQ(container->getBounds(), juce::Rectangle<int>(151 - 136, 0, 250, 210));
    EXPECT_EQ(row.getAddButton().getBounds(), juce::Rectangle<int>(15 + 252, 0, 20, 210));

    plugin->clearMods();
    settle();
    EXPECT_EQ(row.getNumContainers(), 0);
    EXPECT_EQ(row.getAddButton().getBounds(), juce::Rectangle<int>(151 - 10, 0, 20, 210));
}

TEST_F(ModRowLayout, PlusAppendsAPinnedBlankContainerAndScrollsOnceTheGroupIsWiderThanTheViewport)
{
    auto& row = openStrip();
    click(row.getAddButton());
    settle();
    ASSERT_EQ(plugin->getNumModSources(), 2);
    EXPECT_EQ(plugin->getModSource(1)->getType(), AutoMod::NONE);
    EXPECT_EQ(row.getLastAddedIndex(), 1);
    ASSERT_EQ(row.getNumContainers(), 2);
    auto* added = row.getContainer(1);
    EXPECT_TRUE(added->isPinned());
    EXPECT_TRUE(added->isExpanded());
    EXPECT_NE(dynamic_cast<BlankModUI*>(added->getEditor()), nullptr);
    EXPECT_EQ(groupWidth(row), 272 + 252);

    // 524 no longer fits 422: the content takes the group's width and the containers leave room for the bar.
    auto& viewport = row.getViewport();
    const int thickness = viewport.getScrollBarThickness();
    EXPECT_EQ(row.getContent().getWidth(), 524);
    EXPECT_EQ(row.getContainer(0)->getBounds(), juce::Rectangle<int>(0, 0, 250, 210 - thickness));
    EXPECT_EQ(added->getBounds(), juce::Rectangle<int>(252, 0, 250, 210 - thickness));
    EXPECT_TRUE(viewport.getHorizontalScrollBar().isVisible());
    viewport.setViewPosition(100, 0);
    EXPECT_EQ(viewport.getViewPositionX(), 100);
}

TEST_F(ModRowLayout, AnExpandedContainersHeaderButtonsAndEditor)
{
    auto& row = openStrip();
    auto* c = row.getContainer(0);
    ASSERT_EQ(c->getWidth(), 250);
    const int h = c->getHeight();
    EXPECT_EQ(c->getIOButton().getBounds(), juce::Rectangle<int>(3, 3, 17, 17));
    EXPECT_EQ(c->getPinButton().getBounds(), juce::Rectangle<int>(20, 3, 17, 17));
    EXPECT_EQ(c->getLinkButton().getBounds(), juce::Rectangle<int>(230, 3, 17, 17));
    EXPECT_EQ(c->getClearButton().getBounds(), juce::Rectangle<int>(230, 3, 17, 17));
    EXPECT_EQ(c->getShowLinksButton().getBounds(), juce::Rectangle<int>(213, 3, 17, 17));
    ASSERT_NE(c->getEditor(), nullptr);
    EXPECT_EQ(c->getEditor()->getBounds(), juce::Rectangle<int>(4, 22, 242, h - 24));
    EXPECT_TRUE(c->getEditor()->isVisible());
    EXPECT_EQ(c->getIOButton().getTooltip(), "Enable/Disable Modulator");
    EXPECT_EQ(c->getLinkButton().getTooltip(), "Link\nLink this mod to a slider or knob");
}

TEST_F(ModRowLayout, AClickOnACollapsedContainerFocusesItAndWidensItOverAThirdOfASecond)
{
    plugin->setMod(0, AutoMod::LFO);
    auto& row = openStrip();
    auto* c = row.getContainer(0);
    click(c->getPinButton()); // it comes into view on hover; the click unpins and collapses it
    settle();
    ASSERT_FALSE(c->isPinned());
    ASSERT_EQ(c->getWidth(), 100);
    EXPECT_EQ(shared->getFocusedMod(), nullptr);
    EXPECT_FALSE(c->getEditor()->isVisible());

    // Timed from before the click, which starts the animation: a thread stalled between the click and a
    // later reading of the clock would see the animation take less than it did.
    const auto start = juce::Time::getMillisecondCounter();
    click(*c, { 50, 150 });
    EXPECT_EQ(shared->getFocusedMod(), c->getSource());
    // Watched in short steps, since a loaded machine may stall a fixed pause past the animation's end.
    auto& animator = juce::Desktop::getInstance().getAnimator();
    bool seenBetween = false;
    juce::uint32 firstStep = 0;
    EXPECT_TRUE(pumpMessagesUntil([&] {
        if (firstStep == 0 && c->getWidth() != 100)
            firstStep = juce::Time::getMillisecondCounter();
        seenBetween = seenBetween || (animator.isAnimating(c) && c->getWidth() > 100 && c->getWidth() < 250);
        return c->getWidth() == 250 && ! animator.isAnimating(c);
    }));
    // A message thread stalled past the animation's end gets its first frame at the final width.
    if (firstStep - start < (juce::uint32) ModRow::moveMs)
    {
        EXPECT_TRUE(seenBetween) << "the width steps through the values between";
    }
    EXPECT_GE(juce::Time::getMillisecondCounter() - start, 300u) << "it widens over a third of a second";
    settle();
    EXPECT_EQ(c->getWidth(), 250);
    EXPECT_TRUE(c->isFocused());
    EXPECT_TRUE(c->getEditor()->isVisible());
}

TEST_F(ModRowLayout, AClickInAnotherStripsContainerMovesTheFocusThere)
{
    std::unique_ptr<juce::AudioProcessor> other(createPluginFilter());
    auto* otherPlugin = dynamic_cast<InternalPlugin*>(other.get());
    ASSERT_NE(otherPlugin, nullptr);

    auto& first = openStrip(plugin, { 40, 40 });
    auto& second = openStrip(otherPlugin, { 40, 300 });
    click(*first.getContainer(0), { 120, 5 });
    EXPECT_EQ(shared->getFocusedMod(), plugin->getModSource(0));

    // A click in the editor of the other strip's container focuses that container's source.
    auto* editor = second.getContainer(0)->getEditor();
    click(*editor, { 2, 2 });
    settle();
    EXPECT_EQ(shared->getFocusedMod(), otherPlugin->getModSource(0));
    EXPECT_TRUE(second.getContainer(0)->isFocused());
    EXPECT_FALSE(first.getContainer(0)->isFocused());

    rows.clear();
    other.reset();
}

// For a person to look at: a focused, a pinned and a collapsed container.
TEST_F(ModRowLayout, ReviewImageOfFocusedPinnedAndCollapsedContainers)
{
    plugin->setMod(0, AutoMod::LFO);
    plugin->addMod(AutoMod::ADSR);
    plugin->addMod(AutoMod::LFO);
    auto& row = openStrip();
    row.setSize(760, 210);
    settle();
    ASSERT_EQ(row.getNumContainers(), 3);
    moveTo(*row.getContainer(2));
    click(row.getContainer(2)->getPinButton());
    settle();
    click(*row.getContainer(0), { 120, 5 });
    settle();
    EXPECT_TRUE(row.getContainer(0)->isFocused());
    EXPECT_TRUE(row.getContainer(1)->isPinned());
    EXPECT_FALSE(row.getContainer(2)->isExpanded());
    EXPECT_EQ(row.getContainer(2)->getWidth(), 100);

    juce::Image image(juce::Image::ARGB, row.getWidth(), row.getHeight(), true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xff202428));
        row.paintEntireComponent(g, false);
    }
    EXPECT_TRUE(ReviewImages::write(image, "modulation-strip").existsAsFile());
}

namespace
{
struct StubPanel : ModRow::SidePanel
{
    bool isCollapsed() const override { return collapsed; }
    int getNumKnobs() const override { return knobs; }
    void rebuild() override { ++rebuilds; }
    bool collapsed = false;
    int knobs = 2, rebuilds = 0;
};
} // namespace

TEST_F(ModRowLayout, SideSlotsTakeWidthOnlyWhenTheyHoldAPanelAndThePluginHasSuchSources)
{
    auto& row = openStrip();
    auto meta = std::make_unique<StubPanel>();
    auto midi = std::make_unique<StubPanel>();
    auto* left = meta.get();
    auto* right = midi.get();
    row.setMetaPanel(std::move(meta));
    EXPECT_EQ(row.getViewport().getBounds(), juce::Rectangle<int>(124, 0, 430 - 120 - 8, 210));
    EXPECT_EQ(left->getBounds(), juce::Rectangle<int>(0, 0, 120, 210));

    // No MIDI sources: the right slot stays empty even with a panel in it.
    row.setMidiPanel(std::move(midi));
    EXPECT_FALSE(right->isVisible());
    EXPECT_EQ(row.getViewport().getRight(), 430 - 4);

    plugin->addMidiMod();
    settle(150);
    EXPECT_EQ(right->getBounds(), juce::Rectangle<int>(430 - 180, 0, 180, 210));
    EXPECT_EQ(row.getViewport().getBounds(), juce::Rectangle<int>(124, 0, 430 - 120 - 180 - 8, 210));
    EXPECT_GT(left->rebuilds, 0);
    EXPECT_GT(right->rebuilds, 0);

    left->collapsed = right->collapsed = true;
    row.resized();
    EXPECT_EQ(left->getWidth(), 20);
    EXPECT_EQ(right->getBounds(), juce::Rectangle<int>(410, 0, 20, 210));

    // A knob count that no longer matches the meta sources makes the next tick rebuild.
    const int rebuilds = row.getNumRebuilds();
    left->knobs = 1;
    row.timerCallback();
    EXPECT_EQ(row.getNumRebuilds(), rebuilds + 1);
}
