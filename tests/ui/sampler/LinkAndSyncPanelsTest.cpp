/*
 * Tests two sampler panels against a real SamplePlayer: the turntable link row and the tempo and
 * key panel. Layout tests pin exact bounds and parameter bindings, and the others act on a control
 * and then read the player's parameters or listener count. Button clicks, change messages and
 * timers arrive through the message loop, so those tests have to pump it before they check
 * anything.
 */
#include "sampler/player/SamplePlayer.h"
#include "support/ScriptedPlayHead.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/sampler/SyncControl.h"
#include "ui/sampler/ttControlRowUI.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

namespace
{
struct CountingListener : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++heard; }
    int heard = 0;
};

// Runs the message loop for the given time, so that queued clicks, change messages and timers are
// delivered.
void pump(int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

struct Player : ::testing::Test
{
    float value(int index) const { return player.getMidiParam(index)->getParamValue(); }
    // Declared before the player, so the temporary folders are in place when it is constructed and
    // outlast it.
    TemporaryMakerFolders folders;
    SamplePlayer player;
};
} // namespace

TEST_F(Player, DeckLinkRowLayout)
{
    ttControlRowUI row(&player);
    EXPECT_EQ(row.getName(), "Turntable Link");
    EXPECT_EQ(row.getBounds(), juce::Rectangle<int>(0, 0, 130, 100));
    EXPECT_EQ(row.getDisc().getBounds(), juce::Rectangle<int>(0, 0, 65, 100));
    // The sliders start 4 pixels right of the 65-pixel disc and sit side by side: 69 + 28 = 97.
    // The deck buttons below use the same two columns.
    EXPECT_EQ(row.getFreqSlider().getBounds(), juce::Rectangle<int>(69, 0, 28, 50));
    EXPECT_EQ(row.getScratchSlider().getBounds(), juce::Rectangle<int>(97, 0, 28, 50));
    EXPECT_FALSE(row.getFreqSlider().isEnabled());
    EXPECT_FALSE(row.getScratchSlider().isEnabled());
    EXPECT_EQ(row.getDeckOneButton().getBounds(), juce::Rectangle<int>(69, 76, 28, 22));
    EXPECT_EQ(row.getDeckTwoButton().getBounds(), juce::Rectangle<int>(97, 76, 28, 22));
    // The trailing space is part of the text and shows up again in the button's name.
    EXPECT_EQ(row.getDeckOneButton().getButtonText(), "I ");
    EXPECT_EQ(row.getDeckTwoButton().getButtonText(), "II");
    EXPECT_EQ(row.getDeckOneButton().getName(), "Toggle I ");
    EXPECT_EQ(row.getFreqSlider().getMidiParam()->getParamValue(), 0.0f);
}

TEST_F(Player, DeckTogglesOnlyAnnounceAndThePlatterIgnoresTheMouse)
{
    ttControlRowUI row(&player);
    CountingListener listener;
    player.addChangeListener(&listener);
    // Change messages are delivered later, on the message loop. Pumping first flushes those still
    // queued from setting up, so the count taken next is a steady base.
    pump();
    const int before = listener.heard;
    const auto* linked = player.getLinkedTurntable();

    for (auto* button : { &row.getDeckOneButton(), &row.getDeckTwoButton() })
    {
        button->triggerClick();
        // A triggered click is only queued, so it needs the loop to run. Pumping after each button
        // also keeps the two change messages apart, because a broadcaster merges those that are
        // still pending into one callback.
        pump();
    }
    EXPECT_EQ(listener.heard, before + 2);
    EXPECT_EQ(player.getLinkedTurntable(), linked);
    EXPECT_FALSE(row.getDeckOneButton().getToggleState()) << "plain buttons: no latch";

    auto& disc = row.getDisc();
    EXPECT_EQ(disc.getDeck(), nullptr);
    // With no deck behind the disc, a press, drag and release must simply pass without effect.
    ToolkitEvents::pressAndDrag(disc, { 30.0f, 30.0f }, { 50.0f, 70.0f });
    disc.mouseUp(ToolkitEvents::at(disc, { 50.0f, 70.0f }));
    // The listener is local while the player belongs to the fixture, so it must be removed before
    // it goes out of scope.
    player.removeChangeListener(&listener);
}

TEST_F(Player, TempoAndKeyLayout)
{
    SyncControl panel(&player);
    EXPECT_EQ(panel.getName(), "Tempo & Key");
    // Three sliders of 60 pixels stand side by side; the measures box lies below the first and the
    // key box below the second.
    EXPECT_EQ(panel.getTempoSlider().getBounds(), juce::Rectangle<int>(0, 22, 60, 88));
    EXPECT_EQ(panel.getPitchSlider().getBounds(), juce::Rectangle<int>(60, 22, 60, 88));
    EXPECT_EQ(panel.getFreqSlider().getBounds(), juce::Rectangle<int>(120, 22, 60, 88));
    EXPECT_EQ(panel.getMeasuresBox().getBounds(), juce::Rectangle<int>(0, 130, 60, 20));
    EXPECT_EQ(panel.getKeyBox().getBounds(), juce::Rectangle<int>(60, 130, 60, 20));
    EXPECT_EQ(panel.getResyncButton().getBounds(), juce::Rectangle<int>(0, 0, 63, 20));
    EXPECT_EQ(panel.getSyncLockButton().getBounds(), juce::Rectangle<int>(63, 0, 27, 20));
    EXPECT_EQ(panel.getFreqSlider().getName(), "Freq");
    EXPECT_EQ(panel.getPitchSlider().getName(), "Pitch");
    EXPECT_EQ(panel.getFreqSlider().getMidiParam(), player.getMidiParam(SamplePlayer::speedParam));
    EXPECT_EQ(panel.getSyncLockButton().getMidiParam(), player.getMidiParam(SamplePlayer::syncLockParam));
    EXPECT_EQ(panel.getSyncLockButton().getTooltip(), "Always sync to master");
    EXPECT_EQ(panel.getResyncButton().getTooltip(), "Resync to master");
}

TEST_F(Player, MeasuresBoxSetsTheLoopLengthOnlyWithAPlayHead)
{
    const float base = value(SamplePlayer::measureLengthBaseParam);
    player.juce::AudioProcessor::setPlayHead(nullptr); // the player's own setter keeps the shared clock
    {
        SyncControl panel(&player);
        // An ID of 0 means that nothing is selected. The current loop length is shown as the
        // placeholder text instead.
        EXPECT_EQ(panel.getMeasuresBox().getSelectedId(), 0);
        EXPECT_EQ(panel.getMeasuresBox().getTextWhenNothingSelected(), juce::String(base));
        // The synchronous notification runs the box's handlers before the call returns, so the
        // parameter can be read right away.
        panel.getMeasuresBox().setSelectedId(12, juce::sendNotificationSync);
        EXPECT_EQ(value(SamplePlayer::measureLengthBaseParam), base) << "no play head";
    }
    ScriptedPlayHead head;
    player.setPlayHead(&head);
    SyncControl panel(&player);
    panel.getMeasuresBox().setSelectedId(12, juce::sendNotificationSync);
    EXPECT_EQ(value(SamplePlayer::measureLengthBaseParam), 12.0f);
    // The scripted head is local to this test, so the player must not keep a pointer to it
    // afterwards.
    player.setPlayHead(&player.getSharedPlayHead());
}

TEST_F(Player, KeyBoxOnlyShowsThePitch)
{
    SyncControl panel(&player);
    auto& key = panel.getKeyBox();
    // The 25 entries cover -12 to +12 semitones with ID = semitones + 13: 0 is ID 13, +12 is ID 25
    // and -12 is ID 1.
    ASSERT_EQ(key.getNumItems(), 25);
    struct Case
    {
        int id;
        const char* text;
    };
    for (const auto& c : { Case { 13, " 0" }, Case { 25, " +12" }, Case { 14, " +1" }, Case { 1, " -12" } })
        EXPECT_EQ(key.getItemText(key.indexOfItemId(c.id)), c.text) << c.id;
    // The list runs from high to low, so the first entry is +12 although it has the largest ID.
    EXPECT_EQ(key.getItemId(0), 25);
    EXPECT_EQ(key.getSelectedId(), 0);

    const float pitch = value(SamplePlayer::pitchSemisParam);
    key.setSelectedId(25, juce::sendNotificationSync);
    EXPECT_EQ(value(SamplePlayer::pitchSemisParam), pitch);
}

TEST_F(Player, TempoSliderFollowsSyncLockOnTheTimer)
{
    const RefreshReadiness::ScopedForce ready;
    SyncControl panel(&player);
    auto& lock = *player.getMidiParam(SamplePlayer::syncLockParam);
    lock.setParamValue(0.0f);
    // The slider's state is updated in the timer callback, not when the parameter changes, so each
    // change needs a tick before it shows.
    panel.timerCallback();
    ASSERT_TRUE(panel.getTempoSlider().isEnabled());
    EXPECT_TRUE(panel.isTimerRunning());

    lock.setParamValue(1.0f);
    panel.timerCallback();
    EXPECT_FALSE(panel.getTempoSlider().isEnabled());
    lock.setParamValue(0.0f);
    // No direct call this time: the slider can only be enabled again if the running timer ticks
    // within these 250 ms.
    pump(250); // the panel's own timer
    EXPECT_TRUE(panel.getTempoSlider().isEnabled());
}
