/*
 * Tests the container that offers a chain's controls as a list of buttons and swaps that list for
 * the control chosen. A control can be picked by button, index, name or component, and the load
 * button, clearUI or the delete key leads back to the list. The container's name follows the view,
 * "Control" for the list and the list entry otherwise, and a row stores that name in the chain to
 * restore the same panel after a rebuild. Small test chains supply the controls.
 */
#include <gtest/gtest.h>

#include "ui/rack/CollapsingRowUI.h"
#include "ui/rack/ControlsContainer.h"
#include "ui/rack/RackTestChains.h"
#include "ui/sampler/CueControlUI.h"
#include "ui/turntable/LoopRoller.h"

#include <memory>

namespace
{
using R = juce::Rectangle<int>;

// Button clicks are posted rather than run at once, so a test calls this before it looks at their
// effect.
void pump(int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

const juce::KeyPress deleteKey { juce::KeyPress::deleteKey };

// One line of the table below: a label for failure messages, the chain to show, and the button
// bounds and container width expected for it.
struct ListCase
{
    const char* what;
    std::function<EffectsHost*()> chain;
    std::vector<R> buttons;
    int width;
};
} // namespace

TEST(ControlsContainer, ListsTheChainsControlsInColumnsOfButtons)
{
    NamedPanelsChain three;
    DeckChain deck;
    SamplerChain sampler;
    EffectsHost plain;

    std::vector<R> deckButtons, samplerButtons;
    // Five buttons fit in a column. The step of 25.2 is cut to whole pixels, so button 4 lies at
    // 20 + 100 = 120, and button 5 starts a second column at x = 20 + 70 = 90.
    for (int i = 0; i < 6; ++i)
        deckButtons.push_back(i < 5 ? R(20, 20 + (int) (i * 25.2), 70, 25) : R(90, 20, 70, 25));
    // Eight entries get flatter buttons, six to a column: button 7 is in column 7 / 6 = 1 at
    // position 7 % 6 = 1, which gives (90, 41).
    for (int i = 0; i < 8; ++i)
        samplerButtons.push_back(R(20 + 70 * (i / 6), 20 + 21 * (i % 6), 70, 21));

    // The widths are the columns plus 20 px on either side: 20 + 70 + 20 = 110 for one column and
    // 20 + 140 + 20 = 180 for two. A chain with no controls has no column to measure and is
    // expected at 120.
    const ListCase cases[] = {
        { "three", [&] { return &three; }, { R(20, 20, 70, 25), R(20, 45, 70, 25), R(20, 70, 70, 25) }, 110 },
        { "deck", [&] { return deck.chain; }, deckButtons, 180 },
        { "sampler", [&] { return sampler.chain; }, samplerButtons, 180 },
        { "plain", [&] { return &plain; }, {}, 120 },
    };
    for (const auto& c : cases)
    {
        ControlsContainer container(c.chain());
        EXPECT_EQ(container.getName(), "Control") << c.what;
        EXPECT_EQ(container.getHeight(), 150) << c.what;
        ASSERT_EQ(container.getNumSelectorButtons(), (int) c.buttons.size()) << c.what;
        for (size_t i = 0; i < c.buttons.size(); ++i)
        {
            auto* b = container.getSelectorButton((int) i);
            EXPECT_EQ(b->getBounds(), c.buttons[i]) << c.what << " " << i;
            EXPECT_TRUE(b->isVisible());
            EXPECT_EQ(b->getButtonText(), c.chain()->getListOfControls()[(int) i]);
        }
        EXPECT_EQ(container.getWidth(), c.width) << c.what;
        // In list form there is nothing to go back from, so the load button has empty bounds.
        EXPECT_EQ(container.getLoadButton().getBounds(), R()) << c.what;
    }
}

TEST(ControlsContainer, AChosenControlReplacesTheListUntilTheLoadButton)
{
    NamedPanelsChain chain;
    ControlsContainer container(&chain);
    container.getSelectorButton(1)->triggerClick();
    pump();

    auto* shown = container.getShownControl();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getName(), "panel 1");
    // The container is named after the list entry, so the chain's stored row brings the same panel back.
    EXPECT_EQ(container.getName(), "Two");
    EXPECT_EQ(container.getComponentID(), "Two");
    // The panel keeps its own width of 195, with 20 px to its left and 10 to its right: 20 + 195 +
    // 10 = 225. The load button ends 2 px short of the right edge, at 225 - 2 - 15 = 208.
    EXPECT_EQ(container.getWidth(), 225);
    EXPECT_EQ(container.getLoadButton().getBounds(), R(208, 2, 15, 15));
    EXPECT_EQ(shown->getBounds(), R(20, 20, 195, 125));
    for (int i = 0; i < container.getNumSelectorButtons(); ++i)
        EXPECT_FALSE(container.getSelectorButton(i)->isVisible()) << i;

    container.getLoadButton().triggerClick();
    pump();
    EXPECT_EQ(container.getShownControl(), nullptr);
    EXPECT_EQ(container.getName(), "Control");
    EXPECT_EQ(container.getWidth(), 110);
    EXPECT_TRUE(container.getSelectorButton(0)->isVisible());

    // A control handed over as a component names the container itself; null changes nothing.
    auto* own = new juce::Component("handed");
    own->setSize(80, 40);
    container.setControlToView(own);
    EXPECT_EQ(container.getName(), "handed");
    // The cast names the component overload, next to those that take an index or a name.
    container.setControlToView((juce::Component*) nullptr);
    EXPECT_EQ(container.getShownControl(), own);
    // An index the chain makes nothing for leaves the view as it is.
    container.setControlToView(7);
    EXPECT_EQ(container.getShownControl(), own);
}

TEST(ControlsContainer, ByNameOnTheDeckChain)
{
    DeckChain deck;
    ControlsContainer container(deck.chain);

    container.setControlToView(juce::String("Loop Roll"));
    EXPECT_NE(dynamic_cast<LoopRoller*>(container.getShownControl()), nullptr);
    auto* before = container.getShownControl();

    container.setControlToView(juce::String("loop roll"));
    EXPECT_EQ(container.getShownControl(), before) << "another case leaves the view alone";
    EXPECT_EQ(container.getName(), "Loop Roll");

    // A name that matches no entry in any case clears the view back to the list, unlike the one
    // above, which differs from an entry only in case.
    container.setControlToView(juce::String("Nope"));
    EXPECT_EQ(container.getShownControl(), nullptr);
    EXPECT_EQ(container.getName(), "Control");

    // The cue panel names itself otherwise; the container keeps the list's name, so a row rebuilt from the
    // chain's "UIState" finds it again.
    container.setControlToView(juce::String("Cues"));
    ASSERT_NE(dynamic_cast<CueControlUI*>(container.getShownControl()), nullptr);
    EXPECT_EQ(container.getName(), "Cues");

    CollapsingRowUI row(deck.chain);
    row.setSize(800, 200);
    auto* inRow = dynamic_cast<ControlsContainer*>(row.getItems()[1]);
    ASSERT_NE(inRow, nullptr);
    inRow->setControlToView(juce::String("Cues"));
    // The rebuild may replace the row's items, so the container is fetched again afterwards
    // instead of using the old pointer.
    row.rebuildRowItems();
    inRow = dynamic_cast<ControlsContainer*>(row.getItems()[1]);
    ASSERT_NE(inRow, nullptr);
    EXPECT_NE(dynamic_cast<CueControlUI*>(inRow->getShownControl()), nullptr);
    // The number in the key is the container's position in the row, and the value is its name at
    // the time it was stored.
    EXPECT_EQ(deck.chain->getUIState()["controlName1"].toString(), "Cues");
}

// A panel the container shows takes its width from the panel's own: one made without a size opens as a sliver
// whose controls have no room, and whose close button lies beyond reach.
TEST(ControlsContainer, EveryPanelOfTheDeckAndSamplerChainsOpensAtItsOwnSize)
{
    DeckChain deck;
    SamplerChain sampler;
    for (auto* chain : { deck.chain, sampler.chain })
    {
        ControlsContainer container(chain);
        const auto names = chain->getListOfControls();
        for (int i = 0; i < names.size(); ++i)
        {
            container.setControlToView(i);
            auto* shown = container.getShownControl();
            ASSERT_NE(shown, nullptr) << names[i];
            EXPECT_EQ(container.getName(), names[i]);
            EXPECT_GE(shown->getWidth(), 100) << names[i];
            EXPECT_GE(shown->getHeight(), 100) << names[i];
            EXPECT_FALSE(container.isCollapsed()) << names[i];
            EXPECT_TRUE(container.getLocalBounds().contains(container.getLoadButton().getBounds())) << names[i];
            // Back to the list before the next index, so each panel is opened from the same
            // starting point and cannot pass on the size of the one before.
            container.clearUI();
        }
    }
}

TEST(ControlsContainer, TheDeleteKeyReturnsToTheListAndNeverDeletesAListInARow)
{
    NamedPanelsChain chain;
    CollapsingRowUI row(&chain);
    row.setSize(900, 200);
    // A SafePointer, so that a deletion by the key handler would show up as null and not as a
    // stale pointer.
    juce::Component::SafePointer<ControlsContainer> inRow(dynamic_cast<ControlsContainer*>(row.getItems()[1]));
    ASSERT_NE(inRow, nullptr);

    inRow->setControlToView(0);
    EXPECT_TRUE(inRow->keyPressed(deleteKey, inRow.getComponent()));
    EXPECT_EQ(inRow->getShownControl(), nullptr);
    EXPECT_EQ(inRow->getName(), "Control");

    // Now in list form, the container still reports the key as handled but must stay in the row.
    // The loop runs before the check so that a deletion put off until later would be caught as
    // well.
    EXPECT_TRUE(inRow->keyPressed(juce::KeyPress(juce::KeyPress::backspaceKey), inRow.getComponent()));
    pump();
    ASSERT_NE(inRow, nullptr);
    EXPECT_TRUE(row.getItems().contains(inRow.getComponent()));
    EXPECT_TRUE(inRow->isVisible());

    // Keys from another component, and other keys, are not the container's.
    EXPECT_FALSE(inRow->keyPressed(deleteKey, &row));
    EXPECT_FALSE(inRow->keyPressed(juce::KeyPress('a'), inRow.getComponent()));

    // Outside a row the list form hides itself, so that the window holding it closes it.
    ControlsContainer alone(&chain);
    alone.setVisible(true);
    EXPECT_TRUE(alone.keyPressed(deleteKey, &alone));
    EXPECT_FALSE(alone.isVisible());
}

TEST(ControlsContainer, PressesFocusTheChain)
{
    NamedPanelsChain chain;
    ControlsContainer container(&chain);
    // The handler is called directly with a made-up single click, so no window is needed; one
    // press must reach the chain as exactly one focus call.
    container.mouseDown(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                         0.0f, 0.0f, &container, &container, juce::Time::getCurrentTime(), {},
                                         juce::Time::getCurrentTime(), 1, false));
    EXPECT_EQ(chain.focusCount, 1);
    EXPECT_EQ(container.getTooltip(), "Dynamic Control\n select a control to view");
}
