/*
 * Checks how CueControl reads, sets, clears, selects and resets its eight cues, and how many
 * change messages an edit sends. Counted edits run through messagesAfter, which listens, edits,
 * then lets the message loop deliver. An empty cue reads -1, while an index outside 0 to 7 reads
 * 0, so the two can be told apart.
 */
#include "sampler/player/CueControl.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// The change message is delivered by the message loop, not inside edit(), so the loop has to run
// before count is read. The counter lives on this stack frame and must be removed before
// returning.
int messagesAfter(CueControl& cues, const std::function<void()>& edit)
{
    ChangeCounter counter;
    cues.addChangeListener(&counter);
    edit();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    cues.removeChangeListener(&counter);
    return counter.count;
}
} // namespace

TEST(CueControl, IndicesOutsideTheSetReadZeroAndChangeNothing)
{
    CueControl cues;
    cues.setCuePoint(2, 0.25f);
    EXPECT_EQ(cues.getCuePoint(8), 0.0f);
    EXPECT_EQ(cues.getCuePoint(-1), 0.0f);
    EXPECT_EQ(cues.getCuePoint(0), -1.0f); // empty

    const std::pair<const char*, std::function<void()>> silent[] = {
        { "setCuePoint(8)", [&] { cues.setCuePoint(8, 0.5f); } },
        { "clearCue(-1)", [&] { cues.clearCue(-1); } },
        { "same value", [&] { cues.setCuePoint(2, 0.25f); } },
        { "clearing an empty cue", [&] { cues.clearCue(5); } },
    };
    for (const auto& [what, edit] : silent)
        EXPECT_EQ(messagesAfter(cues, edit), 0) << what;

    EXPECT_EQ(messagesAfter(cues, [&] { cues.clearCue(2); }), 1);
    EXPECT_EQ(cues.getCuePoint(2), -1.0f);
}

TEST(CueControl, SelectStoresAnEmptyCueOnlyInsideTheClipAtHalfStrength)
{
    struct Case
    {
        float position, velocity;
        bool stored;
    };
    // A velocity of exactly 0.5 stores, 0.4 does not. Positions 0 and 1 are refused even at full
    // velocity, so both ends of the clip are excluded.
    const Case cases[] = {
        { 0.4f, 0.6f, true }, { 0.4f, 0.4f, false }, { 0.0f, 1.0f, false }, { 1.0f, 1.0f, false }, { 0.4f, 0.5f, true }
    };
    for (const auto& c : cases)
    {
        CueControl cues;
        int triggered = 0;
        cues.onTrigger = [&](int, float) { ++triggered; };
        EXPECT_EQ(cues.selectCue(3, c.position, c.velocity), c.stored) << c.position << " " << c.velocity;
        EXPECT_EQ(cues.getCuePoint(3), c.stored ? c.position : -1.0f);
        EXPECT_EQ(triggered, 0);
    }
}

TEST(CueControl, SelectOnASetCueTriggersAndReturnsFalse)
{
    CueControl cues;
    cues.setCuePoint(1, 0.3f);
    int cue = -1;
    float velocity = 0.0f;
    cues.onTrigger = [&](int n, float v) {
        cue = n;
        velocity = v;
    };
    // The position 0.7 is ignored because cue 1 is already set: the velocity goes to onTrigger and
    // the stored 0.3 stays.
    EXPECT_FALSE(cues.selectCue(1, 0.7f, 0.8f));
    EXPECT_EQ(cue, 1);
    EXPECT_EQ(velocity, 0.8f);
    EXPECT_EQ(cues.getCuePoint(1), 0.3f);
    EXPECT_FALSE(cues.selectCue(8, 0.5f, 1.0f));
}

TEST(CueControl, ResetGivesTheQuartersAndFourEmptyCuesInOneMessage)
{
    CueControl cues;
    EXPECT_EQ(messagesAfter(cues, [&] { cues.resetToDefault(); }), 1);
    const float expected[] = { 0.0f, 0.25f, 0.5f, 0.75f, -1.0f, -1.0f, -1.0f, -1.0f };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(cues.getCuePoint(i), expected[i]) << i;
}

TEST(CueControl, AChangeOffTheMessageThreadIsMarkedForTheOwner)
{
    CueControl cues;
    // The join finishes the edit before the loop runs, so a message sent from the worker would
    // still be counted.
    const int messages = messagesAfter(cues, [&] { std::thread([&] { cues.setCuePoint(4, 0.5f); }).join(); });
    EXPECT_EQ(messages, 0);
    // Taking the mark also clears it, hence the false on the second call.
    EXPECT_TRUE(cues.takePendingChange());
    EXPECT_FALSE(cues.takePendingChange());
    EXPECT_EQ(cues.getCuePoint(4), 0.5f);
}
