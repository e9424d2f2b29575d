/*
 * Drives the decoder for a jog wheel that reports its position twice: a coarse counter on
 * controller 9 and a fine one on the pitch wheel, both on channel 3. Coarse messages set a step
 * count, and the next fine message turns that count, its own movement and the samples elapsed into
 * a speed event. Most tests set the adaptor's counters directly before one block, so each number
 * can be worked out by hand. The rest cover the run-down without messages, the play buttons with
 * their light messages, and a profile that changes the deck's base speed.
 */
#include "support/RecordingMidiOutSink.h"
#include "support/TemporaryMakerFolders.h"
#include "turntable/midi/MidiControllerProfileManager.h"
#include "turntable/midi/ProfileTestSupport.h"
#include "turntable/platter/MidiDeviceDirectory.h"
#include "turntable/platter/PlatterFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using P = Turntable::Param;

namespace
{
// Speed of one fine step at one step per millisecond: 2109 of them, the size of a coarse step,
// give 1.0.
constexpr float perFineStep = 0.00047415838f;

juce::MidiMessage coarse(int value) { return cc(9, value, 3); }
juce::MidiMessage fine(int value) { return juce::MidiMessage::pitchWheel(3, value); }
juce::MidiMessage playButton(int channel, juce::uint8 velocity)
{
    return juce::MidiMessage::noteOn(channel, 7, velocity);
}

struct HerculesFixture : PlatterFixture
{
    HerculesFixture() : PlatterFixture(48000.0, 480) { adaptor.platterMode = TurntableMidiAdaptor::herculesT7; }

    // Calls the decoder itself instead of processMidi, so the tests can read the events and
    // counters it leaves.
    void hercules(const std::vector<Timed>& messages, int n = 480)
    {
        midi = bufferOf(messages);
        adaptor.process_Hercules_T7(midi, n);
    }
};

// A controller output that the test keeps reading after the adaptor took ownership of it.
class SharedSink : public MidiOutSink
{
public:
    explicit SharedSink(RecordingMidiOutSink& r) : recording(r) {}
    void sendBlockNow(const juce::MidiBuffer& block) override { recording.sendBlockNow(block); }
    // Not owned: the ControllerOutputs holding the recording has to outlive the sink, which the
    // adaptor destroys.
    RecordingMidiOutSink& recording;
};

// Stands in for the system's MIDI devices. The wanted controller is listed second, so taking the
// first output would show up in opened as id-other.
class ControllerOutputs : public MidiDeviceDirectory
{
public:
    juce::Array<juce::MidiDeviceInfo> getInputs() override { return {}; }
    void setInputEnabled(const juce::String&, bool) override {}
    juce::Array<juce::MidiDeviceInfo> getOutputs() override
    {
        juce::Array<juce::MidiDeviceInfo> list;
        list.add({ "Other Controller", "id-other" });
        list.add({ "djcontrol inpulse t7", "id-t7" });
        return list;
    }
    std::unique_ptr<MidiOutSink> openOutput(const juce::String& identifier) override
    {
        opened.add(identifier);
        return std::make_unique<SharedSink>(recording);
    }
    juce::StringArray opened;
    RecordingMidiOutSink recording;
};
} // namespace

TEST(PlatterHercules, TheCoarseCounterCountsStepsWithinTenAndWrapsAt128)
{
    struct Case
    {
        const char* name;
        float from;
        int to;
        int expected;
    };
    // The 5 set beforehand is replaced, not added to: 120 to 112 leaves -8, 127 to 7 leaves 7 +
    // 128 - 127 = 8, and 0 to 125 leaves 125 - 128 = -3. The jump of 30 leaves the 5 alone, yet
    // lastPlatterValue still moves to 80.
    for (const auto& c : { Case { "120 -> 112", 120.0f, 112, -8 }, Case { "127 -> 7 wraps", 127.0f, 7, 8 },
                           Case { "0 -> 125 wraps back", 0.0f, 125, -3 }, Case { "a jump of 30", 50.0f, 80, 5 } })
    {
        SCOPED_TRACE(c.name);
        HerculesFixture f;
        f.adaptor.coarseSteps = 5;
        f.adaptor.lastPlatterValue = c.from;
        f.hercules({ { 100, coarse(c.to) } });
        EXPECT_EQ(f.adaptor.coarseSteps, c.expected);
        EXPECT_EQ(f.adaptor.lastPlatterValue.load(), static_cast<float>(c.to));
        EXPECT_EQ(f.adaptor.samplesSinceFine, 480) << "counted to the message, then to the block's end";
        EXPECT_TRUE(f.deckFixture.deck->isMidiScratching());
        EXPECT_EQ(f.deckFixture.param(P::touchParam).getValue(), 1.0f);
    }
}

TEST(PlatterHercules, FineMessagesGiveSpeedsFromStepsAndTiming)
{
    // A fine message after 96 samples (1 ms at 96 kHz) is divided by 1 ms twice: its steps are its speed.
    HerculesFixture f;
    f.adaptor.sampleRate = 96000.0;
    f.adaptor.lastFine = 100;
    f.adaptor.coarseSteps = 1;
    f.hercules({ { 0, fine(50) } });
    ASSERT_EQ(f.adaptor.events.size(), 1);
    // The fine counter wraps by 16383: 50 + 16383 - 100 = 16333. A single coarse step adds nothing
    // to that, so the speed is about 7.74.
    EXPECT_FLOAT_EQ(f.adaptor.events.back().speed, 16333.0f * perFineStep) << "100 -> 50 is 16333 forward";
    f.adaptor.events.clear();

    // Two coarse steps back with their fine part: (2 - 1) x 2109 + 1000 steps back over 96 samples.
    f.adaptor.samplesSinceFine = 0;
    // Matches the 96 samples about to pass, so the interval counts as regular and the measured
    // speed is used.
    f.adaptor.lastFineInterval = 96;
    f.adaptor.lastPlatterValue = 10.0f;
    f.hercules({ { 96, coarse(8) }, { 96, fine(1050) } });
    ASSERT_EQ(f.adaptor.events.size(), 1);
    // The coarse counter went from 10 to 8, two steps back, and lastFine was left at 50, so 1050
    // is 1000 away. 3109 steps in 1 ms give about -1.47.
    EXPECT_NEAR(f.adaptor.events.back().speed, -(2109.0f + 1000.0f) * perFineStep, 1.0e-5f);
    EXPECT_EQ(f.adaptor.events.back().time, 96.0);
    // The fine message uses up the coarse count: it moves to lastCoarseSteps and starts again from
    // zero, so no step is counted twice.
    EXPECT_EQ(f.adaptor.coarseSteps, 0);
    EXPECT_EQ(f.adaptor.lastCoarseSteps, -2);
    EXPECT_EQ(f.adaptor.lastFine, 1050);
    f.adaptor.events.clear();

    // A second fine message without a coarse one between them is not divided and leaves the counts.
    const int since = f.adaptor.samplesSinceFine;
    f.hercules({ { 10, fine(1100) }, { 20, fine(1150) } });
    ASSERT_EQ(f.adaptor.events.size(), 2);
    // From 1100 to 1150 is 50 steps, about 0.024, with no time in the sum.
    EXPECT_FLOAT_EQ(f.adaptor.events.back().speed, 50.0f * perFineStep);
    EXPECT_EQ(f.adaptor.lastFineInterval, since);
    EXPECT_EQ(f.adaptor.samplesSinceFine, 480);
}

TEST(PlatterHercules, IrregularIntervalsAndTooFastSpeeds)
{
    HerculesFixture f;
    f.adaptor.sampleRate = 96000.0;
    f.adaptor.coarseSteps = 1;
    f.adaptor.lastFineInterval = 96;
    f.adaptor.rampValue = 0.5f;

    // 1.3 times the last interval: the speed before it stands, once.
    f.adaptor.samplesSinceFine = 125;
    // The message sits at sample 0 of a one-sample block, so the interval is exactly the 125
    // samples set above: 125 / 96 is about 1.3.
    f.hercules({ { 0, fine(2109) } }, 1);
    ASSERT_EQ(f.adaptor.events.size(), 1);
    EXPECT_EQ(f.adaptor.events.back().speed, 0.5f) << "no event pending: the glide's value";
    EXPECT_FALSE(f.adaptor.steadyTiming);

    // A second irregular interval gives its own speed.
    f.adaptor.samplesSinceFine = 200;
    f.adaptor.coarseSteps = 1;
    f.hercules({ { 0, fine(4218) } }, 1);
    ASSERT_EQ(f.adaptor.events.size(), 2);
    const double ms = 200.0 * 1000.0 / 96000.0;
    // 200 samples at 96 kHz are about 2.08 ms. 4218 - 2109 = 2109 steps make 1.0, and dividing by
    // 2.08 twice leaves about 0.23.
    EXPECT_NEAR(f.adaptor.events.back().speed, 2109.0 * static_cast<double>(perFineStep) / (ms * ms), 1.0e-5);
    EXPECT_TRUE(f.adaptor.steadyTiming);

    // A speed above 24 is dropped: 19 coarse steps and 16000 fine ones in one message.
    f.adaptor.samplesSinceFine = 0;
    f.adaptor.coarseSteps = f.adaptor.lastCoarseSteps = 20;
    // 3835 + 16383 - 4218 = 16000 fine steps, plus 19 x 2109 = 40071, make 56071 steps or a speed
    // of about 26.6.
    f.hercules({ { 0, fine(3835) } }, 1);
    EXPECT_EQ(f.adaptor.events.size(), 2);
    // The position is kept even though the speed is dropped, so the next difference starts from
    // where the platter is now.
    EXPECT_EQ(f.adaptor.lastFine, 3835);
}

TEST(PlatterHercules, PitchWheelsOnOtherChannelsAreIgnored)
{
    HerculesFixture f;
    f.adaptor.lastFine = 100;
    f.hercules({ { 0, juce::MidiMessage::pitchWheel(2, 5000) } });
    EXPECT_TRUE(f.adaptor.events.isEmpty());
    EXPECT_EQ(f.adaptor.lastFine, 100);
}

TEST(PlatterHercules, AQuietPlatterRunsDownByAQuarterPerBlock)
{
    HerculesFixture f;
    // Already past the limit for a quiet platter, so the first block starts the run-down.
    f.adaptor.samplesSinceFine = 4001;
    f.adaptor.rampValue = f.adaptor.rampTarget = 1.0f;
    float expected = 1.0f;
    for (int b = 0; b < 30; ++b)
    {
        f.adaptor.processMidi(f.midi, 480);
        // Values under 0.001 snap to zero. 0.75 to the 24th is just above that and the 25th is
        // below, so the target reaches zero on pass 25 of the 30.
        expected = std::abs(expected * 0.75f) < 0.001f ? 0.0f : expected * 0.75f;
        ASSERT_FLOAT_EQ(f.adaptor.rampTarget, expected) << b;
    }
    EXPECT_EQ(f.adaptor.rampTarget, 0.0f);

    // Hours of silence: the count stops instead of wrapping round to a negative one.
    f.adaptor.samplesSinceFine = (1 << 30) - 10;
    f.adaptor.processMidi(f.midi, 480);
    EXPECT_EQ(f.adaptor.samplesSinceFine, 1 << 30);
}

// Runs the same buttons without and with an administrator logged in. The devices, the identities
// and the login are shared state, so the end of the test puts them back for the tests that follow.
TEST(PlatterHercules, PlayButtonsToggleAndLightTheControllerForAdministratorsOnly)
{
    TemporaryMakerFolders folders;
    auto outputs = std::make_shared<ControllerOutputs>();
    const auto previous = MidiDeviceDirectory::install(outputs);
    juce::SharedResourcePointer<MySharedData> shared;

    {
        // Not an administrator: nothing opens, the buttons still toggle.
        HerculesFixture f;
        EXPECT_EQ(f.adaptor.getControllerOutput(), nullptr);
        f.hercules({ { 0, playButton(2, 100) } });
        EXPECT_FALSE(f.adaptor.t7Playing.load()) << "below full velocity";
        f.hercules({ { 0, playButton(2, 127) } });
        EXPECT_TRUE(f.adaptor.t7Playing.load());
        f.adaptor.deliverPendingWork();
        EXPECT_TRUE(outputs->opened.isEmpty());
    }

    // The user counts as administrator once the identity list and the user data hold the same
    // address. Both are set before the second fixture is built, which then gets an output where
    // the first got none.
    shared->getServiceSettings().setAdminIdentities({ "admin@example.com" });
    juce::ValueTree answer("userData");
    answer.setProperty("email", "admin@example.com", nullptr);
    shared->update_QV_UserData(answer);
    ASSERT_TRUE(shared->isUserAdmin());
    {
        HerculesFixture f;
        ASSERT_NE(f.adaptor.getControllerOutput(), nullptr);
        EXPECT_EQ(outputs->opened, juce::StringArray("id-t7")) << "the name compares ignoring case";

        // Both buttons flip the one t7Playing flag: channel 2 turns it on, then channel 3 turns it
        // off.
        f.hercules({ { 0, playButton(2, 127) }, { 3, playButton(3, 127) } });
        EXPECT_TRUE(outputs->recording.blocks.empty()) << "nothing is sent from the audio thread";
        f.adaptor.deliverPendingWork();
        ASSERT_EQ(outputs->recording.blocks.size(), 2u);
        const auto& first = outputs->recording.blocks[0];
        ASSERT_EQ(first.size(), 2u);
        // 0x91 is a note-on for channel 2, the channel the press came from; velocity 127 reports
        // "on" and 0 reports "off".
        EXPECT_EQ(first[0].bytes, (std::vector<juce::uint8> { 0x91, 7, 127 }));
        EXPECT_EQ(first[0].samplePosition, 2);
        EXPECT_EQ(first[1].bytes, (std::vector<juce::uint8> { 0x91, 127, 127 }));
        EXPECT_EQ(first[1].samplePosition, 4);
        // The second press toggled the state back off: controller deck 2 is told "off" on channel 3.
        EXPECT_EQ(outputs->recording.blocks[1][0].bytes, (std::vector<juce::uint8> { 0x92, 7, 0 }));
    }

    shared->getServiceSettings().setAdminIdentities({});
    shared->logout();
    MidiDeviceDirectory::install(previous);
}

TEST(PlatterProfile, AnActiveProfileMovesTheDeckBeforeThePlatterModes)
{
    // Declared before the fixture, so the folder is deleted after the adaptor that loaded a file
    // from it is gone.
    profiletest::ProfileFolder folder;
    const auto file = folder.write("Speed", R"(<?xml version="1.0"?>
<QuorvelMidiProfile>
  <info><name>Speed</name></info>
  <controls>
    <control><status>0xB0</status><midino>0x07</midino><target>Play Speed</target></control>
  </controls>
</QuorvelMidiProfile>
)");
    PlatterFixture f;
    ASSERT_TRUE(f.adaptor.getProfileManager().loadProfile(file.getFullPathName()));
    ASSERT_EQ(f.deckFixture.deck->getBaseSpeed(), 1.0f);

    // Controller value 127 sets the parameter to 12, which doubles the base speed from 1 to 2. The
    // speed array carries it with the sign reversed.
    f.process({ { 0, cc(7, 127) } }, 512);
    EXPECT_EQ(f.deckFixture.param(P::playSpeedParam).getParamValue(), 12.0f);
    EXPECT_EQ(f.deckFixture.deck->getBaseSpeed(), 2.0f);
    EXPECT_FLOAT_EQ(f.adaptor.getFreqArray()[0], -2.0f) << "the block's speeds already use the new base speed";
    f.adaptor.getProfileManager().unloadProfile();
}
