/*
 * Drives an MPE instrument that keeps a stack of held notes, and checks what its listeners hear.
 * Key events go in as MIDI messages, and the log collects the additions and releases that come
 * out. With the stack active, releasing the newest key brings back the one held before it;
 * bypassed, notes simply end.
 */
#include "sampler/mpe/QV_MPEInstrument.h"

#include <gtest/gtest.h>

namespace
{
// Writes down what the instrument tells its listeners, as "+60" for a note added and "-60" for a release.
struct NoteLog : juce::MPEInstrument::Listener
{
    void noteAdded(juce::MPENote n) override { events.push_back("+" + std::to_string(n.initialNote)); }
    void noteReleased(juce::MPENote n) override { events.push_back("-" + std::to_string(n.initialNote)); }
    // Hands over the events so far and leaves the log empty, so each check sees just what happened
    // since the last one.
    std::vector<std::string> take() { return std::exchange(events, {}); }
    std::vector<std::string> events;
};

struct StackRig
{
    StackRig()
    {
        instrument.enableLegacyMode();
        instrument.addListener(&log);
    }
    // The log is declared after the instrument and so destroyed before it; removing it here keeps
    // the instrument from holding a pointer to a dead listener.
    ~StackRig() { instrument.removeListener(&log); }

    void press(int note) { instrument.processNextMidiEvent(juce::MidiMessage::noteOn(1, note, 0.75f)); }
    void release(int note) { instrument.processNextMidiEvent(juce::MidiMessage::noteOff(1, note)); }

    QV_MPEInstrument instrument;
    NoteLog log;
};
} // namespace

TEST(QV_MPEInstrument, ReleasingTheNewestNotePlaysTheOneHeldBeforeIt)
{
    StackRig rig;
    for (int note : { 60, 64, 67 })
        rig.press(note);
    rig.log.take();

    rig.release(67);
    // The note coming back is released and added again, so listeners see a fresh start.
    EXPECT_EQ(rig.log.take(), (std::vector<std::string> { "-67", "-64", "+64" })) << "64 sounds again";
    // Velocity 0.75 is 95 of 127 in MIDI steps.
    EXPECT_EQ(rig.instrument.getNote(1, 64).noteOnVelocity.as7BitInt(), 95) << "at its own velocity";

    rig.release(60);
    EXPECT_EQ(rig.log.take(), (std::vector<std::string> { "-60" })) << "a note below the top replays nothing";

    rig.release(64);
    EXPECT_EQ(rig.log.take(), (std::vector<std::string> { "-64" }));
    EXPECT_EQ(rig.instrument.getNumPlayingNotes(), 0);
    EXPECT_TRUE(rig.instrument.getNoteStack().empty());
}

TEST(QV_MPEInstrument, TheLastKeyUpReleasesNotesTheSustainPedalHolds)
{
    StackRig rig;
    // Controller 64 is the sustain pedal, here pressed down.
    rig.instrument.processNextMidiEvent(juce::MidiMessage::controllerEvent(1, 64, 127));
    rig.press(60);
    rig.log.take();

    rig.release(60);
    EXPECT_EQ(rig.log.take(), (std::vector<std::string> { "-60" }));
    EXPECT_EQ(rig.instrument.getNumPlayingNotes(), 0);
}

TEST(QV_MPEInstrument, BypassedItIsThePlainInstrument)
{
    StackRig rig;
    rig.instrument.setStackBypassed(true);
    for (int note : { 60, 64 })
        rig.press(note);
    rig.release(64);
    // Note 60 is not replayed, yet it is still held and counts as playing.
    EXPECT_EQ(rig.log.take(), (std::vector<std::string> { "+60", "+64", "-64" }));
    EXPECT_TRUE(rig.instrument.getNoteStack().empty());
    EXPECT_EQ(rig.instrument.getNumPlayingNotes(), 1);
}
