// The strip's timer and lifetime: containers are reused while nothing changes, one rebuild follows a change
// made elsewhere, a busy list lock waits for the next tick, and nothing of a destroyed strip answers.
#include "ui/modulation/ModStripFixture.h"

#include <atomic>
#include <thread>

using ModRowTimer = ModStripFixture;

TEST_F(ModRowTimer, AnUnchangedListKeepsEveryEditorAndAChangeFromElsewhereRebuildsOnce)
{
    auto& row = openStrip();
    click(row.getAddButton());
    settle();
    ASSERT_EQ(row.getNumContainers(), 2);
    auto* first = row.getContainer(0)->getEditor();
    auto* second = row.getContainer(1)->getEditor();
    const int rebuilds = row.getNumRebuilds();

    for (int tick = 0; tick < 20; ++tick)
        row.timerCallback();
    EXPECT_EQ(row.getContainer(0)->getEditor(), first);
    EXPECT_EQ(row.getContainer(1)->getEditor(), second);
    EXPECT_EQ(row.getNumRebuilds(), rebuilds);

    // The change message rebuilds; a tick that comes before it may rebuild once more, and then nothing
    // is left for the ticks after it. Only the replaced source's container gets a new editor.
    plugin->setMod(1, AutoMod::STEP_SEQUENCER);
    settle(350);
    const int after = row.getNumRebuilds();
    EXPECT_GE(after, rebuilds + 1);
    EXPECT_LE(after, rebuilds + 2);
    EXPECT_EQ(row.getContainer(1)->getSource(), plugin->getModSource(1));
    EXPECT_NE(row.getContainer(1)->getEditor(), second);
    EXPECT_EQ(row.getContainer(0)->getEditor(), first);
    for (int tick = 0; tick < 20; ++tick)
        row.timerCallback();
    EXPECT_EQ(row.getNumRebuilds(), after);
}

TEST_F(ModRowTimer, ABusyListLockMakesTheWalkWaitForTheNextTick)
{
    auto& row = openStrip();
    plugin->setMod(0, AutoMod::LFO); // its message is still queued: the list and the containers now differ
    const int rebuilds = row.getNumRebuilds();

    std::atomic<bool> held { false }, release { false };
    std::thread holder([&] {
        const juce::ScopedLock sl(plugin->getModSourceLock());
        held = true;
        while (! release)
            std::this_thread::yield();
    });
    while (! held)
        std::this_thread::yield();
    row.timerCallback();
    EXPECT_EQ(row.getNumRebuilds(), rebuilds);
    release = true;
    holder.join();

    row.timerCallback();
    EXPECT_EQ(row.getNumRebuilds(), rebuilds + 1);
    EXPECT_EQ(row.getContainer(0)->getSource(), plugin->getModSource(0));
}

TEST_F(ModRowTimer, ClicksAndMovesAfterAStripIsDestroyedReachNothingOfIt)
{
    juce::Component other;
    other.setBounds(40, 300, 200, 100);
    other.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    other.setVisible(true);

    {
        auto& row = openStrip();
        click(row.getAddButton());
        settle();
        moveTo(*row.getContainer(0));
    }
    rows.clear();
    // One made and dropped before its posted rebuild ran.
    std::make_unique<ModRow>(plugin).reset();

    moveTo(other, { 10, 10 });
    click(other, { 20, 20 });
    settle(150);
    EXPECT_EQ(plugin->getNumModSources(), 2);
}
