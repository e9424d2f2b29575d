/*
 * MIDI goes into a learner in blocks or as single messages, and a recording learner keeps the
 * values and times that come out. Entries get into the map either by learning, where the block
 * pass hears a message and the message thread commits it later, or directly through
 * mapMidiCommand. Matching then depends on channel, number, kind and device, with fine controllers
 * refining a coarse value. The remaining tests hold the two threads against each other: pending
 * learns, maps replaced while blocks run, and matching without allocation.
 */
#include "framework/learn/LearnTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/CapturedMessageWindows.h"

#include <gtest/gtest.h>

#include <thread>

using namespace learntest;

namespace
{
// The fixture offers both ways into the map. The test body runs on the message thread, so a learn
// waiting to be committed stays pending until the test pumps.
class MidiLearnerMatching : public ::testing::Test
{
protected:
    // Learns m the way a user does: arm learning, let the audio pass hear m, let the message thread commit.
    static void learn(MidiLearner& l, const juce::MidiMessage& m, const juce::String& device = {})
    {
        l.mapNextMidi();
        EXPECT_FALSE(run(l, { m }, device)) << "a learnt message changes no value";
        // Read after the block but before any pump, so the commit cannot have happened yet and the
        // size must grow from here.
        const auto before = l.getMappedMessages().size();
        ASSERT_TRUE(pumpUntil([&] { return l.getMappedMessages().size() > before; }));
    }

    static void addEntry(MidiLearner& l, const juce::MidiMessage& m, const juce::String& device = {}, bool fine = false)
    {
        // Skips learning, and so is the way to give an entry its fine flag from the start.
        MidiMessageParsed parsed(m, device);
        parsed.fine = fine;
        l.mapMidiCommand(parsed);
    }

    // Collects the texts of the message windows that learning brings up, so that a test can read
    // them.
    CapturedMessageWindows captured;
};
} // namespace

TEST_F(MidiLearnerMatching, ControllerMatchesItsChannelAndNumberFromAnyDevice)
{
    RecordingLearner l;
    addEntry(l, cc(1, 7, 100));

    struct Case
    {
        juce::MidiMessage m;
        const char* device;
        bool matches;
    };
    const Case cases[] = {
        { cc(1, 7, 0), "", true },   { cc(1, 7, 127), "", true }, { cc(1, 7, 64), "Any Device", true },
        { cc(2, 7, 64), "", false }, { cc(1, 8, 64), "", false }, { juce::MidiMessage::noteOn(1, 7, 1.0f), "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(l, { c.m }, c.device), c.matches) << c.m.getDescription() << " from '" << c.device << "'";

    // Three of the six cases match. Their values are the controller value over 127, so 0, 127 and
    // 64 give 0, 1 and 0.504; the value 100 stored with the entry plays no part.
    EXPECT_EQ(l.count, 3);
    EXPECT_FLOAT_EQ(l.values[0].first, 0.0f);
    EXPECT_FLOAT_EQ(l.values[1].first, 1.0f);
    EXPECT_FLOAT_EQ(l.values[2].first, 64.0f / 127.0f);
}

TEST_F(MidiLearnerMatching, EntryFromADeviceIgnoresOtherDevicesButTakesHostMidi)
{
    RecordingLearner l;
    // The entry belongs to device "A". An empty device name stands for the host's own MIDI, which
    // is taken whatever device the entry names.
    addEntry(l, cc(1, 7, 0), "A");

    EXPECT_FALSE(run(l, { cc(1, 7, 10) }, "B"));
    EXPECT_TRUE(run(l, { cc(1, 7, 20) }, "A"));
    EXPECT_TRUE(run(l, { cc(1, 7, 30) }, ""));
    EXPECT_EQ(l.count, 2);
}

TEST_F(MidiLearnerMatching, NoteMatchesItsNoteOffAndVelocityZeroCountsAsOff)
{
    RecordingLearner l;
    addEntry(l, juce::MidiMessage::noteOn(3, 60, 0.5f));

    EXPECT_TRUE(run(l, { juce::MidiMessage::noteOn(3, 60, (juce::uint8) 127) }));
    EXPECT_FLOAT_EQ(l.last(), 1.0f);
    // The release velocity of 90 must not come through as a value: a note-off always gives 0.
    EXPECT_TRUE(run(l, { juce::MidiMessage::noteOff(3, 60, (juce::uint8) 90) }));
    EXPECT_FLOAT_EQ(l.last(), 0.0f);
    EXPECT_TRUE(run(l, { juce::MidiMessage::noteOn(3, 60, (juce::uint8) 64) }));
    EXPECT_FLOAT_EQ(l.last(), 64.0f / 127.0f);
    EXPECT_TRUE(run(l, { juce::MidiMessage::noteOn(3, 60, (juce::uint8) 0) }));
    EXPECT_FLOAT_EQ(l.last(), 0.0f);

    EXPECT_FALSE(run(l, { juce::MidiMessage::noteOn(3, 61, 1.0f), juce::MidiMessage::noteOn(4, 60, 1.0f) }));
    // Both messages share the channel and the data value 60 with the note, so only their kind
    // keeps them from matching.
    EXPECT_FALSE(run(l, { juce::MidiMessage::pitchWheel(3, 60), juce::MidiMessage::programChange(3, 60) }));
}

TEST_F(MidiLearnerMatching, FineControllerRefinesTheCoarseValueInsideItsStep)
{
    RecordingLearner l;
    addEntry(l, cc(1, 1, 0));
    addEntry(l, cc(1, 33, 0), {}, true);

    EXPECT_TRUE(run(l, { cc(1, 1, 64) }));
    EXPECT_NEAR(l.last(), 0.50394f, 1e-4f);
    // The fine message builds on the value passed in, here 64/127. At its full 127 it adds about
    // one coarse step, which gives 65/127, or 0.5118.
    EXPECT_TRUE(run(l, { cc(1, 33, 127) }, {}, l.last()));
    EXPECT_NEAR(l.last(), 0.51181f, 1e-4f);

    // Within one block the coarse value is the base, whatever host value the block started from; no
    // coarse value drops a step when its fine partner arrives.
    for (int coarse = 0; coarse < 128; ++coarse)
    {
        // A fine value of 0 adds nothing, so the result is exactly coarse/127. Were the 0.9 used
        // as the base, or the coarse value rounded down, 64 would not come back as 64/127.
        run(l, { cc(1, 1, coarse), cc(1, 33, 0) }, {}, 0.9f);
        EXPECT_NEAR(l.last(), coarse / 127.0f, 1e-6f) << "coarse " << coarse;
    }

    // A fine marking later is honoured by the next block.
    l.setAsFineMessage(cc(5, 1, 0), true); // channels are not compared
    // The marking was asked for on channel 5, yet it reaches the entry on channel 1.
    EXPECT_TRUE(l.getMappedMessages()[0]->fine);
    // Controller 1 now counts as fine: from a base of 0 its full 127 moves the value by one step,
    // 1/127, instead of to 1.
    EXPECT_TRUE(run(l, { cc(1, 1, 127) }, {}, 0.0f));
    EXPECT_NEAR(l.last(), 1.0f / 127.0f, 1e-6f);
}

TEST_F(MidiLearnerMatching, LearningOnTheAudioThreadIsCommittedOnTheMessageThread)
{
    RecordingLearner l;
    juce::ValueTree settings("settings");
    // Gives the learner a tree to keep its map in; the committed entry is looked up there further
    // down.
    l.loadMap(settings);

    l.mapNextMidi();
    EXPECT_TRUE(l.isMidiLearnEnabled());

    const auto learnt = cc(2, 11, 90);
    std::thread audio([&] {
        // The wheel comes first and must be passed over. The messages sit at samples 0, 1 and 2,
        // so the learnt one has the time 1 that is checked later.
        auto b = block({ juce::MidiMessage::pitchWheel(2, 100), learnt, cc(2, 11, 30) });
        juce::MidiBuffer unused;
        l.processMidi(b, unused, "Pad", 0.0f);
    });
    // Joining pumps no messages, so the checks that follow see the state between hearing the
    // message and committing it.
    audio.join();

    EXPECT_FALSE(l.isMidiLearnEnabled());
    EXPECT_EQ(l.count, 0) << "neither the learnt message nor one that follows it before the commit changes the value";
    EXPECT_TRUE(l.getMappedMessages().isEmpty()) << "the audio thread never appends";

    ASSERT_TRUE(pumpUntil([&] { return l.getMappedMessages().size() == 1; }));
    EXPECT_EQ(l.getMappedMessages()[0]->device, "Pad");
    EXPECT_TRUE(l.getMappedMessages()[0]->isEqualTo(learnt, false));
    EXPECT_DOUBLE_EQ(l.getLastEventTime(), 1.0);

    const auto entry = settings.getChildWithName("Learner").getChildWithName("midiMap").getChild(0);
    EXPECT_EQ(entry["device"].toString(), "Pad");
    EXPECT_EQ(entry["type"].toString(), "Control");
    EXPECT_EQ(static_cast<int>(entry["controllerNumber"]), 11);
    EXPECT_EQ(static_cast<int>(entry["controllerValue"]), 90);

    pumpUntil([&] { return captured.getMessages().size() >= 2; });
    // The first text appears when learning is armed and the second when the message is committed,
    // naming the device and the message.
    EXPECT_EQ(captured.getMessages(), juce::StringArray(" Waiting for Midi ", "Mapped Pad" + learnt.getDescription()));

    EXPECT_TRUE(run(l, { cc(2, 11, 127) }, "Pad"));
    EXPECT_FLOAT_EQ(l.last(), 1.0f);
}

TEST_F(MidiLearnerMatching, OnlyNotesAndControllersAreLearntByTheBlockPass)
{
    RecordingLearner l;
    learn(l, juce::MidiMessage::noteOn(1, 40, 1.0f));
    EXPECT_TRUE(l.getMappedMessages()[0]->message.isNoteOn());

    // A message learnt through the single-message path may also be a pitch wheel.
    l.mapNextMidi();
    auto wheel = juce::MidiMessage::pitchWheel(1, 8192);
    // The first pass learns the wheel and reports no match. This path needs no pump: the entry is
    // in the map by the next line, and the same message then matches.
    EXPECT_FALSE(l.processMidiMessage(wheel, {}));
    ASSERT_EQ(l.getMappedMessages().size(), 2);
    EXPECT_TRUE(l.processMidiMessage(wheel, {}));
    // A wheel position is divided by 127 times 127, or 16129, so the centre 8192 gives about 0.508
    // and not 0.5.
    EXPECT_NEAR(l.last(), 8192.0f / 16129.0f, 1e-6f);
}

TEST_F(MidiLearnerMatching, ClearingWhileALearnWaitsDropsIt)
{
    RecordingLearner l;
    l.mapNextMidi();
    run(l, { cc(1, 7, 1) });
    // The block has heard the message but nothing has been committed, so clearing has to cancel
    // the waiting learn as well as empty the map.
    l.clearMap();
    // Gives a commit that was wrongly left pending 50 ms to show itself.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_TRUE(l.getMappedMessages().isEmpty());
    EXPECT_FALSE(run(l, { cc(1, 7, 1) }));
}

TEST_F(MidiLearnerMatching, IgnoredOrEmptyLearnersDoNothing)
{
    RecordingLearner l;
    EXPECT_FALSE(run(l, { cc(1, 7, 1) }));

    // This entry would match the messages below, so the ignored flag alone is what stops them, on
    // the block path and on the single-message path.
    addEntry(l, cc(1, 7, 0));
    l.setMidiIgnored(true);
    EXPECT_FALSE(run(l, { cc(1, 7, 1) }));
    auto m = cc(1, 7, 1);
    EXPECT_FALSE(l.processMidiMessage(m, {}));
    EXPECT_EQ(l.count, 0);
}

TEST_F(MidiLearnerMatching, MappedToAndEncoderQueries)
{
    RecordingLearner l;
    addEntry(l, cc(1, 7, 0), "A");
    // An encoder entry is made from a controller number and a device, without a message.
    MidiMessageParsed encoder(20, "A");
    l.mapMidiCommand(encoder);
    addEntry(l, cc(1, 33, 0), {}, true);

    EXPECT_TRUE(l.isMappedTo(cc(1, 7, 127), "A", false, false));
    EXPECT_FALSE(l.isMappedTo(cc(1, 7, 127), "A", true, false)) << "a full comparison takes the value too";
    EXPECT_FALSE(l.isMappedTo(cc(1, 7, 127), "B", false, false));
    // A fine entry is found only when the query asks for a fine one.
    EXPECT_FALSE(l.isMappedTo(cc(1, 33, 5), "", false, false));
    EXPECT_TRUE(l.isMappedTo(cc(1, 33, 5), "", false, true));

    auto turn = cc(1, 20, 65);
    EXPECT_TRUE(l.isEncoder(turn));
    auto plain = cc(1, 7, 65);
    EXPECT_FALSE(l.isEncoder(plain));
}

TEST_F(MidiLearnerMatching, MatchingAllocatesNothing)
{
    RecordingLearner l;
    for (int n : { 1, 2, 3, 33 })
        addEntry(l, cc(1, n, 0), {}, n == 33);
    addEntry(l, juce::MidiMessage::noteOn(1, 36, 1.0f), "Pads");

    juce::MidiBuffer midi, unused;
    // Every third message is the mapped note and the others run through controllers 0 to 39, so
    // the block holds hits such as controller 1 as well as misses such as controller 4.
    for (int i = 0; i < 256; ++i)
        midi.addEvent(i % 3 == 0 ? juce::MidiMessage::noteOn(1, 36, (juce::uint8)(i % 128)) : cc(1, i % 40, i % 128),
                      i);
    const juce::String device("Pads");

    l.processMidi(midi, unused, device, 0.5f); // the first block takes the published map
    AllocationCounter::Scope scope;
    for (int b = 0; b < 8; ++b)
        l.processMidi(midi, unused, device, 0.5f);
    // The recorder's array has a fixed size and drops what no longer fits, so an allocation
    // counted here would come from the matching.
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_GT(l.count, 0);
}

TEST_F(MidiLearnerMatching, HeldStateSurvivesANewMapAndEndsWithClear)
{
    RecordingLearner l;
    addEntry(l, juce::MidiMessage::noteOn(1, 36, 1.0f));
    run(l, { juce::MidiMessage::noteOn(1, 36, (juce::uint8) 127) });
    EXPECT_TRUE(l.isCurrentlyHeld());

    addEntry(l, cc(1, 64, 0)); // a new map while the pad is down
    // This block works with the new map, and its controller message must not end the hold of the
    // note pressed under the old one.
    run(l, { cc(1, 64, 10) });
    EXPECT_TRUE(l.isCurrentlyHeld());
    run(l, { juce::MidiMessage::noteOff(1, 36) });
    EXPECT_FALSE(l.isCurrentlyHeld());

    run(l, { juce::MidiMessage::noteOn(1, 36, (juce::uint8) 127) });
    l.clearMap();
    // The message matches nothing; the block is run so that the learner meets the cleared map and
    // lets go of the note, for which no note-off ever comes.
    run(l, { cc(1, 1, 1) });
    EXPECT_FALSE(l.isCurrentlyHeld());
}

TEST_F(MidiLearnerMatching, MapsChangingWhileTheAudioThreadMatches)
{
    RecordingLearner l;
    std::atomic<bool> stop { false };
    std::thread audio([&] {
        // The buffer is built once, outside the loop, so the thread spends its time matching
        // against whatever map is current.
        auto b = block({ cc(1, 7, 5), cc(1, 8, 6), juce::MidiMessage::noteOn(1, 1, 1.0f) });
        juce::MidiBuffer unused;
        while (! stop)
            l.processMidi(b, unused, {}, 0.0f);
    });

    for (int i = 0; i < 300; ++i)
    {
        // Alternates between controllers 7 and 8, both of which are in the block, so the running
        // thread keeps meeting entries that match.
        addEntry(l, cc(1, 7 + (i % 2), 0));
        // Clears after every tenth entry, at 9, 19 and so on up to 299, so the map never holds
        // more than ten.
        if (i % 10 == 9)
            l.clearMap();
    }
    stop = true;
    // The thread uses the learner and the flag by reference, so it must have ended before the map
    // is read and both go out of scope.
    audio.join();
    EXPECT_LE(l.getMappedMessages().size(), 10);
}
