/*
 * Checks how a MidiLearner stores, reloads, clears and sends its learnt messages, and how
 * MidiMessageParsed compares messages and takes a value from them. The map is kept in a
 * juce::ValueTree below a child named after the learner's identifier. A ValueTree is a handle to
 * shared data, so what a learner writes appears in the test's own settings, and a second learner
 * with the same id can read it back. Both the list in memory and the stored entries run from the
 * last learnt message to the first.
 */
#include "framework/learn/MidiLearner.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Picks the constructor with a device name. The one with a juce::MidiInput pointer reads low
// controller values differently, as a test below shows.
MidiMessageParsed parsed(const juce::MidiMessage& m, const juce::String& device = {})
{
    return MidiMessageParsed(m, device);
}

std::unique_ptr<MidiLearner> loadedLearner(juce::ValueTree settings, const juce::String& id)
{
    auto learner = std::make_unique<MidiLearner>();
    // The id comes first because it selects the child of settings that loadMap reads.
    learner->setId(id);
    learner->loadMap(settings);
    return learner;
}
} // namespace

TEST(MidiLearner, IdentifierKeepsOnlyLettersDigitsAndUnderscore)
{
    MidiLearner learner;
    learner.setName("Play 1 (A)");
    EXPECT_EQ(learner.getIdentifier().toString(), "Play1A");
    learner.setName("Other");
    EXPECT_EQ(learner.getIdentifier().toString(), "Play1A"); // only a "none" identifier follows the name
    EXPECT_EQ(learner.getHostName(), "Play 1 (A)");

    // Nothing is left of "!!" after filtering, so the identifier stays as it was.
    learner.setId("!!");
    EXPECT_EQ(learner.getIdentifier().toString(), "Play1A");
    learner.setId("cue_2");
    EXPECT_EQ(learner.getIdentifier().toString(), "cue_2");
}

TEST(MidiLearner, ReloadedMapHoldsTheLearntMessagesLastLearntFirst)
{
    juce::ValueTree settings("settings");
    {
        MidiLearner learner;
        learner.setId("Crossfade");
        learner.loadMap(settings);
        auto cc = parsed(juce::MidiMessage::controllerEvent(1, 7, 100), "A");
        auto note = parsed(juce::MidiMessage::noteOn(2, 60, 0.5f));
        auto wheel = parsed(juce::MidiMessage::pitchWheel(3, 5));
        learner.mapMidiCommand(cc);
        learner.mapMidiCommand(note);
        learner.mapMidiCommand(wheel);
        learner.setMappedKey(juce::KeyPress('x', juce::ModifierKeys::shiftModifier, 0));
    }

    auto reloaded = loadedLearner(settings, "Crossfade");
    auto& messages = reloaded->getMappedMessages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_TRUE(messages[0]->message.isPitchWheel());
    EXPECT_EQ(messages[0]->message.getRawData()[1], 5);
    EXPECT_TRUE(messages[1]->message.isNoteOn());
    EXPECT_TRUE(messages[2]->message.isController());
    EXPECT_EQ(messages[2]->device, "A");
    EXPECT_EQ(reloaded->getMappedKey(), juce::KeyPress('x', juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE(reloaded->isMappedToMidi());
}

TEST(MidiLearner, ReloadingSkipsARepeatedEntryAndKeepsReading)
{
    juce::ValueTree settings("settings");
    {
        MidiLearner learner;
        learner.setId("Rate");
        learner.loadMap(settings);
        for (int number : { 1, 2, 2, 3 }) // A, B, B, C
        {
            auto m = parsed(juce::MidiMessage::controllerEvent(1, number, 0));
            learner.mapMidiCommand(m);
        }
        // Learning accepts the repeat; it is dropped on loading.
        EXPECT_EQ(learner.getMappedMessages().size(), 4);
    }

    auto reloaded = loadedLearner(settings, "Rate");
    auto& messages = reloaded->getMappedMessages();
    ASSERT_EQ(messages.size(), 3);
    // The stored order is 3, 2, 2, 1. Stopping at the second 2 would lose controller 1, so the
    // last of these checks shows that reading goes on past it.
    EXPECT_EQ(messages[0]->message.getControllerNumber(), 3);
    EXPECT_EQ(messages[1]->message.getControllerNumber(), 2);
    EXPECT_EQ(messages[2]->message.getControllerNumber(), 1);

    reloaded->loadMap(settings); // loading again adds nothing
    // messages refers to the learner's own list, so it shows the outcome of the second load.
    EXPECT_EQ(messages.size(), 3);
}

TEST(MidiLearner, DamagedEntriesLoadAsMessagesNothingMatches)
{
    juce::ValueTree settings("settings");
    auto map = settings.getOrCreateChildWithName("Rate", nullptr).getOrCreateChildWithName("midiMap", nullptr);
    const auto addEntry = [&map](const juce::String& type, const juce::var& channel, const juce::var& number,
                                 const juce::var& value) {
        juce::ValueTree entry("mapEntry");
        entry.setProperty("type", type, nullptr);
        entry.setProperty("channel", channel, nullptr);
        entry.setProperty("number", number, nullptr);
        entry.setProperty("midiValueNormalized", value, nullptr);
        map.appendChild(entry, nullptr);
    };
    // Out-of-range numbers are pulled to the nearest limit, channel 99 to 16 and note 1000 to 127,
    // and a NaN becomes 0.
    addEntry("NoteOn", 99, 1000, std::numeric_limits<double>::quiet_NaN());
    addEntry("Sysex", 1, 7, 0.5);
    // For a wheel, the number property carries the position.
    addEntry("PitchWheel", 2, 5, 0.0);

    auto learner = loadedLearner(settings, "Rate");
    auto& messages = learner->getMappedMessages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0]->message.getChannel(), 16);
    EXPECT_EQ(messages[0]->message.getNoteNumber(), 127);
    EXPECT_EQ(messages[0]->value, 0.0f);
    EXPECT_FALSE(messages[1]->message.isController()) << "an unknown type keeps the default message";
    EXPECT_TRUE(messages[2]->message.isPitchWheel());
    EXPECT_EQ(messages[2]->message.getRawData()[1], 5);
}

TEST(MidiLearner, ClearEmptiesTheMapAndKeepsKeyLearning)
{
    juce::ValueTree settings("settings");
    MidiLearner learner;
    learner.setId("Rate");
    learner.loadMap(settings);
    auto m = parsed(juce::MidiMessage::controllerEvent(1, 7, 0));
    learner.mapMidiCommand(m);
    learner.setMappedKey(juce::KeyPress('k'));

    learner.enableKeyLearn(true);
    learner.clearMap();
    EXPECT_TRUE(learner.getMappedMessages().isEmpty());
    // An absent child reads as an invalid tree without children, so this holds whether midiMap was
    // emptied or removed.
    EXPECT_EQ(settings.getChildWithName("Rate").getChildWithName("midiMap").getNumChildren(), 0);
    EXPECT_FALSE(settings.getChildWithName("Rate").hasProperty("mappedKey"));
    EXPECT_FALSE(learner.isMappedToMidi());
    // The mapped key is gone, yet waiting for a new one is a separate state that clearing leaves
    // alone.
    EXPECT_TRUE(learner.isKeyLearnEnabled());
}

TEST(MidiLearner, BroadcastQueuesEveryLearntMessageWithTheValue)
{
    MidiLearner learner;
    auto note = parsed(juce::MidiMessage::noteOn(2, 60, 0.1f));
    auto control = parsed(juce::MidiMessage::controllerEvent(3, 7, 0));
    auto wheel = parsed(juce::MidiMessage::pitchWheel(1, 0));
    learner.mapMidiCommand(note);
    learner.mapMidiCommand(control);
    learner.mapMidiCommand(wheel);

    learner.broadcastMidiFromChange(0.5f);
    juce::Array<juce::MidiMessage> sent;
    // Events at one sample position keep the order in which they were added, so the messages come
    // out oldest first, the reverse of the map.
    for (const auto e : learner.getOutgoingMidi())
    {
        EXPECT_EQ(e.samplePosition, 1);
        sent.add(e.getMessage());
    }
    ASSERT_EQ(sent.size(), 3);
    EXPECT_TRUE(sent[0].isNoteOn());
    // Half of 127 is 63.5: the velocity is rounded to 64, the controller value below is cut to 63.
    EXPECT_EQ(sent[0].getVelocity(), 64);
    EXPECT_EQ(sent[1].getControllerNumber(), 7);
    EXPECT_EQ(sent[1].getControllerValue(), 63);
    EXPECT_TRUE(sent[2].isSysEx()) << "anything else goes out as the default message";
    EXPECT_EQ(learner.getMappedMessages()[1]->value, 0.5f);
}

// A note-off matches a learnt note-on, so one entry can follow both press and release. The flag
// adds the value to the comparison: controller 7 at 3 equals 120 without it and differs with it.
TEST(MidiMessageParsed, NotesMatchWhateverTheirVelocityControllersByNumber)
{
    const auto note = parsed(juce::MidiMessage::noteOn(1, 60, 1.0f));
    EXPECT_TRUE(note.isEqualTo(juce::MidiMessage::noteOff(1, 60), false));
    EXPECT_FALSE(note.isEqualTo(juce::MidiMessage::noteOn(2, 60, 1.0f), false));

    const auto cc = parsed(juce::MidiMessage::controllerEvent(1, 7, 3));
    EXPECT_TRUE(cc.isEqualTo(juce::MidiMessage::controllerEvent(1, 7, 120), false));
    EXPECT_FALSE(cc.isEqualTo(juce::MidiMessage::controllerEvent(1, 7, 120), true));
    EXPECT_FALSE(cc.isEqualTo(juce::MidiMessage::controllerEvent(2, 7, 3), false));
}

TEST(MidiMessageParsed, ConstructorsTakeTheValueOfTheirKind)
{
    EXPECT_EQ(parsed(juce::MidiMessage::controllerEvent(1, 7, 3)).value, 3.0f);
    EXPECT_EQ(
        MidiMessageParsed(juce::MidiMessage::controllerEvent(1, 7, 3), static_cast<juce::MidiInput*>(nullptr)).value,
        0.0f)
        << "from a device, a controller value below 4 is 0";
    EXPECT_EQ(
        MidiMessageParsed(juce::MidiMessage::controllerEvent(1, 7, 4), static_cast<juce::MidiInput*>(nullptr)).value,
        4.0f);
    // The value's scale depends on the kind: controllers keep 0 to 127, velocities are scaled to
    // 1, and a program number stays as it is.
    EXPECT_FLOAT_EQ(parsed(juce::MidiMessage::noteOn(1, 7, (juce::uint8) 127)).value, 1.0f);
    EXPECT_EQ(parsed(juce::MidiMessage::programChange(1, 9)).value, 9.0f);
    EXPECT_NEAR(parsed(juce::MidiMessage::pitchWheel(1, 8192)).value, 0.508f, 1e-3f);
    EXPECT_EQ(parsed(juce::MidiMessage::noteOff(1, 7)).value, 0.0f);

    const MidiMessageParsed encoder(21, "Knobs");
    EXPECT_TRUE(encoder.encoder);
    EXPECT_EQ(encoder.message.getControllerNumber(), 21);
    EXPECT_EQ(encoder.message.getChannel(), 1);
    EXPECT_EQ(encoder.device, "Knobs");

    MidiMessageParsed e;
    // This path has a lower threshold than the device constructor: 3 is kept here and 2 becomes 0.
    e.setValueFromIncomingMidi(juce::MidiMessage::controllerEvent(1, 7, 3));
    EXPECT_EQ(e.value, 3.0f);
    e.setValueFromIncomingMidi(juce::MidiMessage::controllerEvent(1, 7, 2));
    EXPECT_EQ(e.value, 0.0f);
}

TEST(MidiLearner, NormalisedValuesByKind)
{
    EXPECT_FLOAT_EQ(MidiLearner::getNormalizedValue(juce::MidiMessage::controllerEvent(1, 7, 127)), 1.0f);
    EXPECT_FLOAT_EQ(MidiLearner::getNormalizedValue(juce::MidiMessage::noteOn(1, 7, (juce::uint8) 127)), 1.0f);
    EXPECT_EQ(MidiLearner::getNormalizedValue(juce::MidiMessage::noteOff(1, 7, (juce::uint8) 127)), 0.0f);
    EXPECT_EQ(MidiLearner::getNormalizedValue(juce::MidiMessage::programChange(1, 12)), 12.0f);
    // The expected values fit a division by 127 * 127: 8192 / 16129 is 0.508, and the top position
    // 16383 gives 1.0157. A full wheel therefore exceeds 1.
    EXPECT_NEAR(MidiLearner::getNormalizedValue(juce::MidiMessage::pitchWheel(1, 8192)), 0.508f, 1e-3f);
    EXPECT_NEAR(MidiLearner::getNormalizedValue(juce::MidiMessage::pitchWheel(1, 16383)), 1.0157f, 1e-3f);
    EXPECT_EQ(MidiLearner::getNormalizedValue(juce::MidiMessage::channelPressureChange(1, 100)), 0.0f);
}
