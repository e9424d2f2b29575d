/*
 * Checks the strip that shows the effects chain of the focused object: which chain it follows, how
 * it is laid out, what a drop loads and when it starts a drag of its own. The focus is kept in
 * shared data; a test sets it and then calls timerCallback() by hand, which is where the strip
 * looks at the focus and switches its row, unless its reference is locked. The Players helper
 * supplies three chains to move between, and the last test follows the same path inside the main
 * screen, with a sampler of the real processor taking the focus.
 */
#include <gtest/gtest.h>

#include "framework/fx/KnownPlugins.h"
#include "sampler/player/SamplePlayer.h"
#include "support/PeerMouse.h"
#include "support/TemporaryMakerFolders.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/TurntableManager.h"
#include "ui/rack/PadDetailsRow.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/turntable/VantorelEditor.h"

#include <array>

// The factory function that JUCE expects a plugin to define. It returns a new processor that the
// caller owns, hence the unique_ptr in the last test.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using R = juce::Rectangle<int>;

void pump(int ms = 30) { PeerMouse::pump(ms); }

// Three sample players whose chains have names of their own, and a strip on an effects reference.
struct Players
{
    Players()
    {
        // The names come back in the strip's component ID without the space and the number sign:
        // "Sampler #2" gives "PadDetailsRowSampler2".
        for (int i = 0; i < 3; ++i)
            players[(size_t) i].getEffectsHost()->setName("Sampler #" + juce::String(i + 1));
        reference->getNameValue() = "focused item";
    }
    EffectsHost* chain(int i) { return players[(size_t) i].getEffectsHost(); }
    void focus(int i) { shared->setFocused(&players[(size_t) i]); }

    const RefreshReadiness::ScopedForce ready;
    const TemporaryMakerFolders folders;
    juce::SharedResourcePointer<MySharedData> shared;
    std::array<SamplePlayer, 3> players;
    EffectsReferencer::Ptr reference { new EffectsReferencer() };
};

// Returns an empty string for an unknown name, so callers check the result before they drop it.
juce::String identifierOf(const juce::String& pluginName)
{
    juce::SharedResourcePointer<KnownPlugins> known;
    for (const auto& type : known->getList().getTypes())
        if (type.name == pluginName)
            return type.createIdentifierString();
    return {};
}
} // namespace

TEST(PadDetailsRow, FollowsTheFocusedObjectsChainUnlessLocked)
{
    Players p;
    PadDetailsRow strip(p.reference.get());
    EXPECT_EQ(strip.getComponentID(), "PadDetailsRowfocuseditem");
    EXPECT_EQ(strip.getBounds(), R(0, 0, 400, 120));
    EXPECT_TRUE(strip.isTimerRunning());

    // Setting the focus alone is not the switch; the timer callback picks it up. Calling it
    // directly spares the test from waiting for the timer.
    p.focus(1);
    strip.timerCallback();
    EXPECT_EQ(strip.getRow().getEffectsHost(), p.chain(1));
    EXPECT_EQ(strip.getComponentID(), "PadDetailsRowSampler2");
    EXPECT_FALSE(strip.getRow().getItems().isEmpty());

    // triggerClick() only posts the click, so the message loop has to run before the toggle state
    // and the lock can be read.
    strip.getLockButton().triggerClick();
    pump();
    ASSERT_TRUE(strip.getLockButton().getToggleState());
    EXPECT_TRUE(p.reference->isLocked());
    p.focus(2);
    strip.timerCallback();
    EXPECT_EQ(strip.getRow().getEffectsHost(), p.chain(1));

    // Released, it waits for the focus to move on: the change seen while locked is not replayed.
    strip.getLockButton().triggerClick();
    pump();
    EXPECT_FALSE(p.reference->isLocked());
    strip.timerCallback();
    EXPECT_EQ(strip.getRow().getEffectsHost(), p.chain(1));
    p.focus(0);
    strip.timerCallback();
    EXPECT_EQ(strip.getRow().getEffectsHost(), p.chain(0));

    // Nothing focused, or an object without a chain: it stays.
    p.shared->setFocused(nullptr);
    strip.timerCallback();
    EXPECT_EQ(strip.getRow().getEffectsHost(), p.chain(0));
    // A null chain is ignored too, so the row keeps what it shows.
    strip.setEffectsHost(nullptr);
    EXPECT_EQ(strip.getRow().getEffectsHost(), p.chain(0));
}

TEST(PadDetailsRow, LaysOutTheLockTheViewportAndTheRow)
{
    Players p;
    PadDetailsRow strip(p.chain(0));
    strip.setSize(500, 150);
    // The lock takes x 2 to 20, and the viewport starts 2 pixels after it. It ends at 499 and 149,
    // one pixel short of the strip's 500 by 150.
    EXPECT_EQ(strip.getViewport().getBounds(), R(22, 2, 477, 147));
    EXPECT_EQ(strip.getLockButton().getBounds(), R(2, 4, 18, 18));
    EXPECT_EQ(strip.getRow().getY(), 0);
    // The row is as high as the viewport, so the chain scrolls sideways only.
    EXPECT_EQ(strip.getRow().getHeight(), strip.getViewport().getHeight());
    EXPECT_FALSE(strip.getResizeCorner().isVisible());
    EXPECT_EQ(strip.getViewport().getViewedComponent(), &strip.getRow());
    EXPECT_TRUE(strip.getViewport().isHorizontalScrollBarShown());
    EXPECT_FALSE(strip.getViewport().isVerticalScrollBarShown());
}

TEST(PadDetailsRow, ADroppedPluginIdentifierLoadsIntoTheShownChainAndKeysStopHere)
{
    Players p;
    PadDetailsRow strip(p.reference.get());
    p.focus(0);
    strip.timerCallback();
    ASSERT_EQ(strip.getRow().getEffectsHost(), p.chain(0));
    const auto gain = identifierOf("Gain");
    ASSERT_TRUE(gain.isNotEmpty());

    // Counts over every slot of the chain, so the test does not depend on which slot a drop fills.
    auto loadedCount = [&] {
        int n = 0;
        for (int i = 0; i < p.chain(0)->getNumSlots(); ++i)
            n += p.chain(0)->getPluginRef(i)->isLoaded() ? 1 : 0;
        return n;
    };
    // None of these names a plugin. "component" is the text that the strip's own drag carries, as
    // the drag test below shows, so a strip dropped on itself loads nothing.
    for (const juce::String text : { "nothing known", "component", "" })
        strip.itemDropped({ text, &strip, { 5, 5 } });
    pump();
    EXPECT_EQ(loadedCount(), 0);

    // The source component is null here: the identifier alone must be enough for the load.
    strip.itemDropped({ gain, nullptr, { 5, 5 } });
    for (int wait = 0; wait < 50 && loadedCount() == 0; ++wait)
        pump(10);
    EXPECT_EQ(loadedCount(), 1);

    // A strip that shows no chain drops nothing.
    PadDetailsRow empty(new EffectsReferencer());
    empty.itemDropped({ gain, nullptr, { 5, 5 } });
    // Interest is shown in every drag, even by a strip without a chain; what the text is worth is
    // decided at the drop.
    EXPECT_TRUE(empty.isInterestedInDragSource({ "anything", nullptr, {} }));

    // Returning true marks a key as handled, so it does not travel on to the parent components.
    for (const auto& key :
         { juce::KeyPress('a'), juce::KeyPress(juce::KeyPress::deleteKey), juce::KeyPress(juce::KeyPress::escapeKey) })
        EXPECT_TRUE(strip.keyPressed(key, &strip));
}

TEST(PadDetailsRow, ADragOfTwentyOnePixelsFromItsBackgroundDragsTheStrip)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    Players p;
    PadDetailsRow strip(p.chain(0));
    strip.setBounds(100, 100, 400, 120);
    strip.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    strip.setVisible(true);
    pump();

    const juce::Point<int> start(10, 60); // below the lock, on the strip's own background
    // The two sides of the threshold: 20 pixels are still a press, 21 start the drag. For 21 the
    // pointer goes first to 10, then to 21.
    for (const int distance : { 20, 21 })
    {
        PeerMouse::press(strip, start);
        PeerMouse::dragTo(strip, start + juce::Point<int>(0, distance / 2));
        PeerMouse::dragTo(strip, start + juce::Point<int>(0, distance));
        // Read before the button is released, because the release ends the drag and clears its
        // description.
        const bool dragging = strip.isDragAndDropActive();
        const auto description = strip.getCurrentDragDescription().toString();
        PeerMouse::release(strip, start + juce::Point<int>(0, distance));
        pump();
        EXPECT_EQ(dragging, distance >= 21) << distance;
        EXPECT_EQ(description, dragging ? "component" : "");
    }
    // The dropped-nowhere image flies back to the strip on the desktop's animator: it must not outlive the test.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations(false);
    strip.removeFromDesktop();
}

TEST(PadDetailsRow, TheMainScreensLowerHalfFollowsTheDeckManagersFocusedItem)
{
    const RefreshReadiness::ScopedForce ready;
    const TemporaryMakerFolders folders;
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto* main = dynamic_cast<VantorelProcessor*>(processor.get());
    ASSERT_NE(main, nullptr);
    // Declared after the processor, so the screen is destroyed first, while the processor it shows
    // still exists.
    std::unique_ptr<juce::Component> screen(main->createNativeUI());
    auto* mainScreen = dynamic_cast<VantorelEditor*>(screen.get());
    ASSERT_NE(mainScreen, nullptr);
    auto* strip = &mainScreen->getDetailsRow();
    // Compares addresses: the strip must hold the deck manager's own focus reference, not a copy,
    // or later focus changes would not reach it.
    EXPECT_EQ(strip->getReference(), &main->getTurntableManager().getFocusedItem());
    EXPECT_EQ(strip->getBounds(), R(0, 185, 1100, 185));
    EXPECT_FALSE(strip->getResizeCorner().isVisible());

    main->getSampler(1)->focus();
    strip->timerCallback();
    EXPECT_EQ(strip->getRow().getEffectsHost(), main->getSampler(1)->getEffectsHost());
}
