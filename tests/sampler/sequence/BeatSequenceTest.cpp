/*
 * Checks how a sequence edits its list of notes, how the list survives saving and loading, and how
 * a clip turns its sequences into a MIDI file. addNoteOn takes a start, a length and a velocity,
 * while the stored note keeps a start and an end, all in quarter notes. Notes stay in the order
 * they were added, not in order of time, and both the lookups and the expected results depend on
 * that.
 */
#include "sampler/sequence/BeatSequence.h"
#include "sampler/sequence/MidiClip.h"

#include <gtest/gtest.h>

namespace
{
// Reduces the notes to start and end pairs in list order, so two sequences can be compared with
// one equality check.
std::vector<std::pair<float, float>> spans(const BeatSequence& s)
{
    std::vector<std::pair<float, float>> out;
    for (auto* n : s.getNotes())
        out.emplace_back(n->start, n->end);
    return out;
}
} // namespace

TEST(BeatSequence, ANoteStartingInsideAnotherCutsOnlyThatOneShort)
{
    BeatSequence s(36, juce::Colours::red);
    s.addNoteOn(0.0f, 0.25f, 1.0f);
    // Runs from 0.5 to 2.0 until the next note starts at 1.0 and cuts it to 0.99, leaving a gap of
    // 0.01.
    s.addNoteOn(0.5f, 1.5f, 1.0f);
    s.addNoteOn(1.0f, 0.5f, 0.8f);

    const auto notes = spans(s);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_FLOAT_EQ(notes[0].second, 0.25f) << "a note that ended earlier keeps its end";
    EXPECT_FLOAT_EQ(notes[1].second, 0.99f);
    EXPECT_FLOAT_EQ(notes[2].first, 1.0f);
    EXPECT_FLOAT_EQ(notes[2].second, 1.5f);
    EXPECT_EQ(s.getNotes()[2]->colour, juce::Colours::red);
    // Needs a tolerance because the velocity is held as an MPE value, which has a limited number
    // of steps.
    EXPECT_NEAR(s.getNotes()[2]->note.noteOnVelocity.asUnsignedFloat(), 0.8f, 1.0e-4f);

    BeatSequence none;
    none.addNoteOn(0.0f, 1.0f, 1.0f);
    EXPECT_EQ(none.getNotes().size(), 0) << "a sequence without a note number takes no notes";
}

TEST(BeatSequence, NotesEndSnapMoveAndClearInMusicalTime)
{
    BeatSequence s(36);
    s.addNoteOn(2.0f, 1.0f, 1.0f);
    s.addNoteOn(1.0f, 1.0f, 1.0f); // appended last, out of order
    // The search goes by list order, not by time. The note at 2.0 started closer to 2.5, but the
    // one at 1.0 is listed last and has started, so it takes the new end.
    s.addNoteOff(2.5f);
    EXPECT_FLOAT_EQ(s.getNotes()[1]->end, 2.5f) << "the last listed note started at or before the time";
    // Both notes cover 2.25 by now, 2.0 to 3.0 and 1.0 to 2.5; the one listed first is returned.
    EXPECT_EQ(s.getNoteEventAt(2.25f), s.getNotes()[0]);
    EXPECT_EQ(s.getNoteEventAt(3.5f), nullptr);

    struct Move
    {
        float newStart, newEnd, grid, start, end;
    };
    // The rows apply to a note from 1.0 to 2.0. When both ends change the note is moved: 2.3 snaps
    // to 2.25 and the end follows at 3.25. When one end stays it is a resize: 1.6 snaps to 1.5,
    // and 1.1 would snap to 1.0 and leave no length, so the note stays as it was. A grid of zero
    // turns snapping off.
    const Move moves[] = {
        { 2.3f, 3.3f, 0.25f, 2.25f, 3.25f }, // moved, length kept
        { 1.0f, 1.1f, 0.25f, 1.0f, 2.0f },   // resize that snaps onto the start: ignored
        { 1.0f, 1.6f, 0.25f, 1.0f, 1.5f },   // resize at the back
        { 0.6f, 2.0f, 0.25f, 0.5f, 2.0f },   // resize at the front
        { 1.3f, 2.2f, 0.0f, 1.3f, 2.2f },    // no grid
    };
    for (const auto& m : moves)
    {
        // A fresh note for each row, so no row builds on the result of another.
        BeatSequence::NoteEvent n(1.0f, 2.0f, {}, {});
        n.moveNote(m.newStart, m.newEnd, m.grid);
        EXPECT_NEAR(n.start, m.start, 1.0e-5f) << m.newStart << ".." << m.newEnd;
        EXPECT_NEAR(n.end, m.end, 1.0e-5f) << m.newStart << ".." << m.newEnd;
    }

    // A note is judged by its start: the one at 1.0 goes although it lasts until 2.5, beyond the
    // range.
    s.clearNotesWithin({ 1.0f, 2.0f });
    ASSERT_EQ(s.getNotes().size(), 1);
    EXPECT_FLOAT_EQ(s.getNotes()[0]->start, 2.0f) << "the range's end is outside it";
}

TEST(BeatSequence, ScenesRoundTripAndADamagedCountCreatesNothing)
{
    BeatSequence s(40);
    s.addNoteOn(0.0f, 0.5f, 1.0f);
    s.addNoteOn(1.0f, 0.25f, 0.5f);
    s.addNoteOn(3.0f, 1.0f, 0.8f);

    juce::ValueTree node("seq");
    s.saveScene(node);
    EXPECT_EQ(static_cast<int>(node.getProperty(BeatSequence::numNotesId)), 3);
    for (int i = 0; i < 3; ++i)
    {
        const auto child = node.getChildWithName("note" + juce::String(i));
        ASSERT_TRUE(child.isValid()) << i;
        for (const auto& id : { BeatSequence::noteOnId, BeatSequence::noteOffId, BeatSequence::velocityId })
            EXPECT_TRUE(child.hasProperty(id)) << i << " " << id.toString();
    }

    // Red on purpose: loaded notes must take the stored note colour, not the colour of the
    // sequence they are loaded into.
    BeatSequence loaded(40, juce::Colours::red);
    loaded.loadScene(node);
    ASSERT_EQ(spans(loaded), spans(s));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(loaded.getNotes()[i]->note.noteOnVelocity, s.getNotes()[i]->note.noteOnVelocity);
        EXPECT_EQ(loaded.getNotes()[i]->colour, juce::Colour(BeatSequence::storedNoteColour));
    }

    // The count claims a billion notes where three children exist, so loading must be bounded by
    // the children and not by the number.
    node.setProperty(BeatSequence::numNotesId, 1000000000, nullptr);
    node.getChild(1).setProperty(BeatSequence::noteOnId, std::numeric_limits<double>::infinity(), nullptr);
    node.getChild(2).setProperty(BeatSequence::velocityId, std::numeric_limits<double>::quiet_NaN(), nullptr);
    // The sequence already holds three notes, so a result of three also shows that loading
    // replaces the list instead of adding to it.
    loaded.loadScene(node);
    EXPECT_EQ(loaded.getNotes().size(), 3);
    EXPECT_EQ(node.getNumChildren(), 3) << "loading creates no children";
    // An infinite start is read as 0, and below it a velocity that is not a number also becomes 0;
    // the damaged notes are kept, not dropped.
    EXPECT_EQ(loaded.getNotes()[1]->start, 0.0f);
    EXPECT_EQ(loaded.getNotes()[2]->note.noteOnVelocity.asUnsignedFloat(), 0.0f);
}

TEST(MidiClip, TheFileHoldsTheFirstBarAt96TicksPerQuarterNote)
{
    MidiClip clip;
    auto* kick = clip.addSequence(36, juce::Colours::red);
    kick->addNoteOn(0.0f, 0.5f, 1.0f);
    // Starts at tick 336, but its end at 4.5 would be tick 432, past the bar's 384, so no note-off
    // is expected for it.
    kick->addNoteOn(3.5f, 1.0f, 0.5f);
    auto* hat = clip.addSequence(42, juce::Colours::blue);
    hat->addNoteOn(1.0f, 0.25f, 1.0f);
    // Starts exactly at tick 384, where the bar ends, and so falls outside it.
    hat->addNoteOn(4.0f, 0.5f, 1.0f);

    const auto file = clip.getAsFile();
    EXPECT_EQ(file.getTimeFormat(), 96);
    ASSERT_EQ(file.getNumTracks(), 1);

    std::vector<std::tuple<bool, int, double>> events; // note-on?, note, tick
    for (const auto* e : *file.getTrack(0))
        events.emplace_back(e->message.isNoteOn(), e->message.getNoteNumber(), e->message.getTimeStamp());
    const std::vector<std::tuple<bool, int, double>> expected {
        { true, 36, 0.0 }, { true, 42, 96.0 }, { false, 42, 120.0 }, { false, 36, 48.0 }, { true, 36, 336.0 },
    };
    // Both lists are sorted by tick so that the track's own order does not matter. The five ticks
    // differ, which leaves the sort just one possible result.
    auto sorted = events;
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return std::get<2>(a) < std::get<2>(b); });
    auto sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end(),
              [](const auto& a, const auto& b) { return std::get<2>(a) < std::get<2>(b); });
    EXPECT_EQ(sorted, sortedExpected) << "the note at 4.0 and the off of 3.5..4.5 lie past the bar";

    juce::MemoryOutputStream out;
    EXPECT_TRUE(file.writeTo(out));
    // The stream reads the output's memory without copying it, so that output must stay alive and
    // unchanged while the file is read back.
    juce::MemoryInputStream in(out.getData(), out.getDataSize(), false);
    juce::MidiFile reread;
    ASSERT_TRUE(reread.readFrom(in));
    EXPECT_EQ(reread.getTrack(0)->getNumEvents(), 5 + 1) << "the five notes and the end of the track";
}
