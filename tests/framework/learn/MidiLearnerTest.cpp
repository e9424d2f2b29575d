#include "framework/learn/MidiLearner.h"

#include <gtest/gtest.h>

namespace
{
MidiMessageParsed parsed(const juce::MidiMessage& m, const juce::String& device = {})
{
    return MidiMessageParsed(m, device);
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

    MidiLearner reloaded;
    reloaded.setId("Crossfade");
    reloaded.loadMap(settings);
    auto& messages = reloaded.getMappedMessages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_TRUE(messages[0]->message.isPitchWheel());
    EXPECT_EQ(messages[0]->message.getRawData()[1], 5);
    EXPECT_TRUE(messages[1]->message.isNoteOn());
    EXPECT_TRUE(messages[2]->message.isController());
    EXPECT_EQ(messages[2]->device, "A");
    EXPECT_EQ(reloaded.getMappedKey(), juce::KeyPress('x', juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE(reloaded.isMappedToMidi());
}

TEST(MidiLearner, ReadingStopsAtARepeatedEntryAndClearKeepsKeyLearning)
{
    juce::ValueTree settings("settings");
    auto map = settings.getOrCreateChildWithName("Rate", nullptr).getOrCreateChildWithName("midiMap", nullptr);
    for (int number : { 7, 7, 9 })
    {
        juce::ValueTree entry("mapEntry");
        entry.setProperty("type", "Control", nullptr);
        entry.setProperty("channel", 1, nullptr);
        entry.setProperty("number", number, nullptr);
        map.appendChild(entry, nullptr);
    }

    MidiLearner learner;
    learner.setId("Rate");
    learner.loadMap(settings);
    EXPECT_EQ(learner.getMappedMessages().size(), 1);

    learner.enableKeyLearn(true);
    learner.clearMap();
    EXPECT_TRUE(learner.getMappedMessages().isEmpty());
    EXPECT_EQ(map.getNumChildren(), 0);
    EXPECT_TRUE(learner.isKeyLearnEnabled());
}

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
