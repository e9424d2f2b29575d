/*
 * Checks how a DynamicControl folds to a 20 pixel strip and opens again, what it keeps and hides
 * at small sizes, and how it leaves its row. Most tests hand made-up events straight to the
 * panel's handlers, while the pointer tests move and press the real pointer through an X server. A
 * fold or unfold is an animation that advances only while messages are pumped. So a check either
 * reads the animator's destination right after a click, or calls settle() first and then reads the
 * width.
 */
#include <gtest/gtest.h>

#include "support/XScreenDriver.h"
#include "ui/rack/CollapsingRowUI.h"
#include "ui/rack/DynamicControl.h"
#include "ui/rack/RackTestChains.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/ToolkitEvents.h"

namespace
{
// Timers, animations and deferred deletions advance only while this runs the message loop, so a
// test has to call it before it checks their results.
void pump(int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// A press at `down` and a release at `up` on the panel itself.
void click(DynamicControl& panel, juce::Point<float> down, juce::Point<float> up)
{
    panel.mouseDown(ToolkitEvents::at(panel, down));
    // The release carries the press position as well, so the panel can tell a click from a drag by
    // the distance between the two.
    panel.mouseUp(ToolkitEvents::at(panel, up, {}, down));
}

// Where a panel stands once its fold or unfold has run.
int destinationWidth(DynamicControl& panel)
{
    auto& animator = panel.getAnimator();
    // In mid-animation the current width lies somewhere between the two ends. Right after a click
    // that folds a 300 wide panel this gives 20, though the panel has hardly moved.
    return animator.isAnimating(&panel) ? animator.getComponentDestination(&panel).getWidth() : panel.getWidth();
}

// Lets the fold or unfold run to its end.
void settle(DynamicControl& panel)
{
    // Stops after about 800 ms (40 rounds of 20 ms), so an animation that never ends shows up as a
    // wrong width in the caller and not as a hang. The call without an argument waits for
    // everything this animator moves, not just this panel.
    for (int i = 0; i < 40 && panel.getAnimator().isAnimating(); ++i)
        pump(20);
}

// A base panel held by a row on a chain (the row owns it).
struct PanelInRow
{
    PanelInRow()
    {
        row.setSize(1200, 200);
        panel = new DynamicControl("pad");
        row.addToUIList(panel);
    }
    EffectsHost chain;
    // Holds a pointer to the chain, so it is declared after the chain and destroyed before it.
    CollapsingRowUI row { &chain };
    // Not owned here: it dangles once the row has deleted the panel, as the delete key test makes
    // it do.
    DynamicControl* panel = nullptr;
};
} // namespace

TEST(DynamicControl, ClicksInARowFoldAndUnfoldThePanel)
{
    struct Case
    {
        const char* what;
        int widthBefore;
        float downX, upX;
        int widthAfter;
    };
    // The strip covers x below 20: a click at 19 folds, one at 20 does not. The drag limit is 15
    // px: 4 to 19 is a drag, 5 to 19 is a click. In the 21-wide case the click lands at 20, beside
    // the strip, so a change of width could only mean that the panel was taken for a collapsed
    // one.
    const Case cases[] = {
        { "a collapsed panel unfolds on a click anywhere", 20, 15.0f, 15.0f, 300 },
        { "a 21-wide panel is not collapsed", 21, 20.0f, 20.0f, 21 },
        { "a click in the title strip folds", 300, 19.0f, 19.0f, 20 },
        { "a click beside the strip does nothing", 300, 20.0f, 20.0f, 300 },
        { "a press that moved 15 px is a drag", 300, 4.0f, 19.0f, 300 },
        { "one that moved 14 px is a click", 300, 5.0f, 19.0f, 20 },
        { "a collapsed panel dragged 15 px stays", 20, 0.0f, 15.0f, 20 },
    };
    for (const auto& c : cases)
    {
        PanelInRow r;
        // This has to come first: a width of 20 is not remembered as the expanded one, so a panel
        // set to 300 and then to 20 still unfolds to 300.
        r.panel->setSize(300, 150); // its expanded width
        r.panel->setSize(c.widthBefore, 150);
        click(*r.panel, { c.downX, 40.0f }, { c.upX, 40.0f });
        settle(*r.panel);
        EXPECT_EQ(r.panel->getWidth(), c.widthAfter) << c.what;
    }

    // Outside a row a panel never folds.
    DynamicControl alone("alone");
    // The press is inside the title strip and would fold a panel held by a row. No size is set
    // here, so 400 is the width the panel starts with.
    click(alone, { 5.0f, 5.0f }, { 5.0f, 5.0f });
    settle(alone);
    EXPECT_EQ(alone.getWidth(), 400);
}

// A press that arrives while the panel folds or unfolds is a press on where it is heading.
TEST(DynamicControl, APressDuringAFoldOrUnfoldTurnsItRound)
{
    PanelInRow r;
    r.panel->setSize(300, 150);
    click(*r.panel, { 10.0f, 40.0f }, { 10.0f, 40.0f });
    // Without a running animation the next click would meet a panel at rest and prove nothing
    // about turning round.
    ASSERT_TRUE(r.panel->getAnimator().isAnimating(r.panel));
    EXPECT_EQ(destinationWidth(*r.panel), 20);

    // No messages run between these clicks, so the panel has not yet narrowed. Judged by its
    // current width, this press in the strip would ask for a fold again; the 300 shows that the
    // destination decides.
    click(*r.panel, { 10.0f, 40.0f }, { 10.0f, 40.0f });
    EXPECT_EQ(destinationWidth(*r.panel), 300) << "heading for collapsed: a press anywhere unfolds";
    click(*r.panel, { 10.0f, 40.0f }, { 10.0f, 40.0f });
    EXPECT_EQ(destinationWidth(*r.panel), 20) << "heading for open: a press in the strip folds";
    settle(*r.panel);
    EXPECT_EQ(r.panel->getWidth(), 20);

    // Another panel's animation has no say in this one's presses.
    auto* other = new DynamicControl("other");
    r.row.addToUIList(other);
    other->setSize(300, 150);
    click(*other, { 10.0f, 40.0f }, { 10.0f, 40.0f });
    ASSERT_TRUE(other->getAnimator().isAnimating(other));
    // This panel rests at 20 while the other one is heading there, so its press has to unfold it
    // to 300.
    click(*r.panel, { 10.0f, 40.0f }, { 10.0f, 40.0f });
    EXPECT_EQ(destinationWidth(*r.panel), 300);
    settle(*r.panel);
    settle(*other);
    EXPECT_EQ(r.panel->getWidth(), 300);
    EXPECT_EQ(other->getWidth(), 20);
}

TEST(DynamicControl, SmallLayoutsKeepTheExpandedWidthAndHideTheCorner)
{
    DynamicControl panel("p");
    panel.setSize(260, 120);
    EXPECT_EQ(panel.getExpandedWidth(), 260);
    EXPECT_TRUE(panel.getResizeCorner().isVisible());
    // The corner is 12 by 12 in the bottom right: 260 - 12 = 248 and 120 - 12 = 108.
    EXPECT_EQ(panel.getResizeCorner().getBounds(), juce::Rectangle<int>(248, 108, 12, 12));

    // Each size has a side below 50. One short side is enough: 300 by 49 does not replace the
    // remembered 260 either.
    for (const auto size : { juce::Point<int>(49, 120), juce::Point<int>(300, 49), juce::Point<int>(20, 120) })
    {
        panel.setSize(size.x, size.y);
        EXPECT_EQ(panel.getExpandedWidth(), 260) << size.toString();
        EXPECT_FALSE(panel.getResizeCorner().isVisible()) << size.toString();
    }

    MidiParam param("p", { 0.0f, 1.0f });
    panel.addEnableButton(&param);
    ASSERT_NE(panel.getEnableButton(), nullptr);
    // The panel is still 20 wide here, and the button fits into the folded strip: 2 + 16 = 18.
    EXPECT_EQ(panel.getEnableButton()->getBounds(), juce::Rectangle<int>(2, 2, 16, 16));
    EXPECT_EQ(panel.getEnableButton()->getName(), "enable");
    panel.setAlwaysEnabled();
    // The button is hidden, not deleted, so its pointer stays valid.
    EXPECT_FALSE(panel.getEnableButton()->isVisible());
}

TEST(DynamicControl, ACollapsedPanelWithoutNameTitlesItselfFromItsReference)
{
    StyleSheet::installAsDefault();
    DynamicControl named("Named"), unnamed("");
    EXPECT_EQ(named.getCollapsedTitle(), "Named");
    EXPECT_EQ(unnamed.getCollapsedTitle(), "dynamic item");

    // The vertical title draws the same text as the reference's value, bottom to top.
    auto render = [](DynamicControl& panel, int width) {
        panel.setSize(width, 120);
        juce::Image image(juce::Image::ARGB, width, 120, true);
        juce::Graphics g(image);
        panel.paintEntireComponent(g, false);
        return image;
    };
    // Counts the pixels that differ from the area's bottom left one. That corner must therefore be
    // free of text and the fill behind the text flat, or the count means nothing.
    auto textPixels = [](const juce::Image& image, juce::Rectangle<int> area) {
        const auto background = image.getPixelAt(area.getX(), area.getBottom() - 1);
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt(x, y) != background ? 1 : 0;
        return count;
    };
    const auto collapsed = render(unnamed, 20);
    // The area lies inside the 20 wide strip, x from 4 to 17. The low bound of 20 pixels asks only
    // that text is there, whatever the font.
    EXPECT_GT(textPixels(collapsed, { 4, 10, 14, 100 }), 20) << "\"dynamic item\" along the strip";
    const auto expanded = render(unnamed, 200);
    EXPECT_EQ(textPixels(expanded, { 20, 4, 100, 15 }), 0) << "no title while expanded and unnamed";
}

TEST(DynamicControl, TheDeleteKeyTakesABasePanelOutOfItsRowOnly)
{
    {
        PanelInRow r;
        r.panel->setSize(150, 100);
        // The key press leads to the panel's deletion, so the test needs a pointer that turns null
        // with it.
        juce::Component::SafePointer<DynamicControl> panel(r.panel);
        // The key is reported as unused although it took the panel out of the row.
        EXPECT_FALSE(r.panel->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey), r.panel));
        EXPECT_FALSE(r.row.getItems().contains(panel.getComponent()));
        EXPECT_EQ(panel->getParentComponent(), nullptr);
        pump();
        EXPECT_EQ(panel.getComponent(), nullptr) << "deleted once the key callback has returned";
        r.row.rebuildRowItems();
        EXPECT_EQ(r.row.getItems().size(), 3);
    }

    juce::Component holder;
    DynamicControl outside("outside");
    holder.addAndMakeVisible(outside);
    // The holder is a plain component and not a row, so the panel has to stay. It lives on the
    // stack, and a deletion like the one above would be fatal here.
    EXPECT_FALSE(outside.keyPressed(juce::KeyPress(juce::KeyPress::backspaceKey), &outside));
    pump();
    EXPECT_EQ(outside.getParentComponent(), &holder);
}

// The real pointer over the panel: JUCE reads its position from the X server.
TEST(DynamicControlPointer, HoverBrightensThePanel)
{
    XScreenDriver screen;
    if (! screen.isAvailable())
        GTEST_SKIP() << screen.getProblem();
    StyleSheet::installAsDefault();
    juce::Component window;
    window.setBounds(100, 100, 300, 200);
    // A brightness of 0.4 leaves room for the hover factor: 0.4 x 1.3 = 0.52, well below 1, where
    // it would be clipped.
    window.setColour(StyleSheet::panelColorId, juce::Colour::fromHSV(0.6f, 0.5f, 0.4f, 1.0f));
    DynamicControl panel("p");
    window.addAndMakeVisible(panel);
    panel.setBounds(0, 0, 200, 120);
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    pump(50);

    // Paints the panel alone, without its children, and samples a point well to the right of the
    // title strip.
    auto fillAt = [&panel] {
        juce::Image image(juce::Image::ARGB, 200, 120, true);
        juce::Graphics g(image);
        panel.paint(g);
        return image.getPixelAt(150, 60);
    };
    auto pointAt = [&](juce::Point<int> local) {
        // The order matters: the X server has to have taken the move before the message loop runs,
        // or JUCE still sees the old position.
        screen.movePointer(window.localPointToGlobal(local));
        screen.sync();
        pump(50);
    };
    // Inside the 300 by 200 window but outside the 200 by 120 panel.
    pointAt({ 280, 180 });
    ASSERT_FALSE(panel.isMouseOver(true));
    const auto plain = fillAt();
    pointAt({ 100, 60 });
    ASSERT_TRUE(panel.isMouseOver(true));
    const auto hovered = fillAt();
    // The tolerance absorbs the rounding to 8-bit colour: 102 becoming 133 gives 1.304.
    EXPECT_NEAR(hovered.getBrightness() / plain.getBrightness(), 1.3f, 0.02f);
    pointAt({ 280, 180 });
}

// Real presses through the X server, one every 150 ms, on a panel's title strip while another panel of the
// row folds and unfolds all the time: each press turns the panel round.
TEST(DynamicControlPointer, EveryPressIsTakenWhileAnotherPanelAnimates)
{
    XScreenDriver screen;
    if (! screen.isAvailable())
    {
        // On a build server a missing screen is a failure, so that this test cannot drop out there
        // unnoticed. Elsewhere it is skipped.
        if (juce::SystemStats::getEnvironmentVariable("CI", {}) == "true")
            FAIL() << screen.getProblem();
        GTEST_SKIP() << screen.getProblem();
    }
    StyleSheet::installAsDefault();
    EffectsHost chain;
    CollapsingRowUI row { &chain };
    row.setBounds(60, 60, 1300, 200);
    auto* pressed = new DynamicControl("pressed");
    auto* busy = new DynamicControl("busy");
    row.addToUIList(pressed);
    row.addToUIList(busy);
    for (auto* panel : { pressed, busy })
        panel->setSize(300, 150);
    row.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    row.setVisible(true);
    pump(200);

    // The busy panel runs 400 ms folds and unfolds, one after the other, for as long as the presses go on.
    struct KeepAnimating : juce::Timer
    {
        explicit KeepAnimating(DynamicControl& p) : panel(p) { startTimer(5); }
        void timerCallback() override
        {
            auto& animator = panel.getAnimator();
            // The 5 ms timer only starts a movement when none is running, so each one gets its
            // full 400 ms.
            if (animator.isAnimating(&panel))
                return;
            const int width = panel.getWidth() == 20 ? 300 : 20;
            animator.animateComponent(&panel, panel.getBounds().withWidth(width), 1.0f, 400, false, 1.0, 0.1);
        }
        DynamicControl& panel;
    } keepAnimating { *busy };

    for (int waited = 0; waited < 2000 && ! busy->getAnimator().isAnimating(busy); waited += 5)
        pump(5);

    constexpr int presses = 20;
    int effects = 0, duringOwnAnimation = 0, duringOthers = 0;
    for (int i = 0; i < presses; ++i)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const int before = destinationWidth(*pressed);
        duringOwnAnimation += pressed->getAnimator().isAnimating(pressed) ? 1 : 0;
        // Between two of its movements the busy panel rests for a timer tick.
        duringOthers += busy->getAnimator().isAnimating(busy) ? 1 : 0;
        // The centre of the 20 wide strip moved 5 to the left is 5 px in from the panel's left
        // edge, a point that hits the strip whether the panel is folded, open or in between.
        const auto strip = pressed->getScreenBounds().withWidth(20).getCentre().translated(-5, 0);
        ASSERT_TRUE(screen.click(strip));
        screen.sync();
        // The press is answered within a generous bound; the next one follows 150 ms after this one.
        bool answered = false;
        while (! answered && juce::Time::getMillisecondCounterHiRes() - start < 3000.0)
        {
            pump(5);
            // A changed destination counts as the answer, so the test does not wait for the
            // animation to end and later presses can fall into it.
            answered = destinationWidth(*pressed) != before;
        }
        effects += answered ? 1 : 0;
        // Measured from before the click, so the time the answer took is part of the 150 ms.
        while (juce::Time::getMillisecondCounterHiRes() - start < 150.0)
            pump(5);
    }
    // Has to stop before settle(), or the timer would start the busy panel again each time it came
    // to rest.
    keepAnimating.stopTimer();
    EXPECT_EQ(effects, presses) << duringOwnAnimation << " presses came during the panel's own animation";
    // Two of the 20 presses may fall into the busy panel's short rests, so 18 are enough.
    EXPECT_GE(duringOthers, presses - 2) << "presses while the other panel moved";
    settle(*pressed);
    settle(*busy);
    row.removeFromDesktop();
}
