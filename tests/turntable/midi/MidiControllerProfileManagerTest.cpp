/*
 * Checks what a loaded profile does with MIDI: how a message becomes a value from 0 to 127, how
 * that value reaches a parameter, and what is sent back to the device. LoadedController feeds
 * messages to the manager and collects the sent bytes. The manager remembers a value for a target
 * apart from the parameter, and relative controls count from that one. The last two tests cover
 * the audio thread: no allocation once warmed up, and profiles swapped from another thread during
 * processing.
 */
#include "ProfileTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace profiletest;

TEST(MidiControllerProfile, ControlsWithoutStatusTakeThePreviousControlsStatusAndNumber)
{
    auto profile = MidiControllerProfileManager::parseProfileXml(
        ProfileFolder().write("p", orbitaProfile).getFullPathName());
    ASSERT_NE(profile, nullptr);

    // The empty target is dropped; every other control keeps the status (and, for the pad releases,
    // the number) of the control before it.
    ASSERT_EQ(profile->controls.size(), 13);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(profile->controls[i].status, 0xb0) << profile->controls[i].target;
    EXPECT_EQ(profile->controls[1].midino, 0x11);
    EXPECT_EQ(profile->controls[11].status, 0x80);
    EXPECT_EQ(profile->controls[11].midino, 0x21);
    EXPECT_TRUE(profile->controls[12].shiftLayer);
    EXPECT_EQ(profile->controls[12].midino, 0x21);
    EXPECT_EQ(profile->outputs[1].status, 0xb0);
    EXPECT_EQ(profile->outputs[1].on, 0x40);
    EXPECT_EQ(profile->deviceName, "Orbita DJ-2 MIDI 1");
}

TEST(MidiControllerProfile, ControlValuesFollowEachReadingAndStayWithin0To127)
{
    // One row of the table. start and expected are remembered values on the 0 to 127 scale, not
    // parameter values, so the range of the parameter plays no part in them.
    struct Case
    {
        const char* target;
        float start;
        std::vector<std::pair<int, int>> messages; // controller number, value
        float expected;
    };
    // Browse moves by a sixteenth for 65 and 63 but by a whole step for 66 and 64, so the row with
    // four messages gives 64 + 0.0625 - 0.0625 + 1 + 1 = 66. Jog steps by one for 1 and 127 and
    // ignores 50. Nudge reads high values as negative: 125 is 125 - 128 = -3, taking 10 to 7.
    // Volume is inverted, 127 - 27 = 100. Results past either end stop at 0 or 127.
    const Case cases[] = {
        { "Browse", 64.0f, { { 0x10, 65 } }, 64.0625f },
        { "Browse", 64.0f, { { 0x10, 63 } }, 63.9375f },
        { "Browse", 64.0f, { { 0x10, 66 } }, 65.0f },
        { "Browse", 64.0f, { { 0x10, 64 } }, 65.0f },
        { "Browse", 64.0f, { { 0x10, 65 }, { 0x10, 63 }, { 0x10, 66 }, { 0x10, 64 } }, 66.0f },
        { "Browse", 126.5f, { { 0x10, 70 } }, 127.0f },
        { "Browse", 0.5f, { { 0x10, 60 } }, 0.0f },
        { "Jog", 10.0f, { { 0x11, 1 } }, 11.0f },
        { "Jog", 10.0f, { { 0x11, 127 } }, 9.0f },
        { "Jog", 10.0f, { { 0x11, 50 } }, 10.0f },
        { "Jog", 0.0f, { { 0x11, 127 } }, 0.0f },
        { "Nudge", 0.0f, { { 0x12, 3 } }, 3.0f },
        { "Nudge", 0.0f, { { 0x12, 5 }, { 0x13, 5 } }, 10.0f }, // two knobs, one remembered value
        { "Nudge", 10.0f, { { 0x13, 125 } }, 7.0f },
        { "Nudge", 120.0f, { { 0x12, 20 } }, 127.0f },
        { "Select", 0.0f, { { 0x14, 70 } }, 0.0f },
        { "Select", 0.0f, { { 0x14, 20 } }, 20.0f },
        { "Volume", 0.0f, { { 0x15, 27 } }, 100.0f },
        { "Gain", 0.0f, { { 0x08, 127 } }, 127.0f },
    };

    for (const auto& c : cases)
    {
        // A new controller for each row keeps the values remembered in one row out of the next.
        LoadedController controller;
        ASSERT_TRUE(controller.loaded);
        controller.manager.setPrevValue(c.target, c.start);
        for (const auto& [number, value] : c.messages)
            controller.feed({ cc(number, value) });
        EXPECT_FLOAT_EQ(controller.manager.getPrevValue(c.target), c.expected)
            << c.target << " from " << c.start << " after " << c.messages.size() << " messages";
    }
}

TEST(MidiControllerProfile, RelativeControlsStartFromZeroNotFromTheParameter)
{
    LoadedController controller;
    controller.params["Nudge"].setParamValue(100.0f);
    controller.feed({ cc(0x12, 4) });
    // Counting from the parameter would give 104. The remembered value of Nudge is still 0, so the
    // result is 0 + 4.
    EXPECT_FLOAT_EQ(controller.params.value("Nudge"), 4.0f);
}

TEST(MidiControllerProfile, AbsoluteValuesSpanTheParametersCurrentRange)
{
    LoadedController controller;
    auto& gain = controller.params["Gain"];

    controller.feed({ cc(0x08, 127) });
    EXPECT_FLOAT_EQ(gain.getParamValue(), 24.0f);
    controller.feed({ cc(0x08, 0) });
    EXPECT_FLOAT_EQ(gain.getParamValue(), -24.0f);

    // The range is looked up when a message arrives, so the next 127 lands on 12 instead of 24
    // without loading the profile again.
    gain.setRange(-12.0f, 12.0f);
    controller.feed({ cc(0x08, 127) });
    EXPECT_FLOAT_EQ(gain.getParamValue(), 12.0f);
    controller.feed({ cc(0x08, 0) });
    EXPECT_FLOAT_EQ(gain.getParamValue(), -12.0f);
}

TEST(MidiControllerProfile, SwitchesFlipOnPressesAndButtonsFollowPressAndRelease)
{
    LoadedController controller;
    const auto& params = controller.params;

    controller.feed({ cc(0x16, 0) });
    EXPECT_EQ(params.value("Loop"), 0.0f) << "a switch ignores its release";
    controller.feed({ cc(0x16, 127) });
    EXPECT_EQ(params.value("Loop"), 1.0f);
    // Both messages arrive in one block and are handled in order: the 0 is ignored, then 90 counts
    // as a press just as 127 did and flips the switch back.
    controller.feed({ cc(0x16, 0), cc(0x16, 90) });
    EXPECT_EQ(params.value("Loop"), 0.0f);

    controller.feed({ press(0x21, 100) });
    EXPECT_EQ(params.value("Cue"), 1.0f);
    controller.feed({ release(0x21) });
    EXPECT_EQ(params.value("Cue"), 0.0f);
}

TEST(MidiControllerProfile, ShiftHeldUsesTheShiftLayerAndTheBaseLayerElsewhereUntilReleased)
{
    // In MIDI a note-on with velocity 0 means the same as a note-off, and devices send either, so
    // both must end the shift.
    for (const auto& shiftRelease : { release(0x3f), press(0x3f, 0) })
    {
        LoadedController controller;
        const auto& params = controller.params;

        // Shift takes effect within the block: the pad press right after it already uses the shift
        // layer.
        controller.feed({ press(0x3f), press(0x21), cc(0x08, 127) });
        EXPECT_EQ(params.value("Sync"), 1.0f) << "the pad's shift entry";
        EXPECT_EQ(params.value("Cue"), 0.0f);
        EXPECT_FLOAT_EQ(params.value("Gain"), 24.0f) << "a control without a shift entry still responds";

        controller.feed({ shiftRelease, press(0x21) });
        EXPECT_EQ(params.value("Cue"), 1.0f) << "shift is off after " << shiftRelease.getDescription();
        // Sync keeps its 1 because the second press went to the base layer, and no release was fed
        // for the first.
        EXPECT_EQ(params.value("Sync"), 1.0f);
    }
}

TEST(MidiControllerProfile, MessagesThatMatchNothingChangeNothing)
{
    LoadedController controller;
    // Near misses on different parts of a match: unused controller numbers, Gain's number 0x08 on
    // channel 2, and a program change that also carries 8 but has another status.
    controller.feed({ cc(0x09, 100), cc(0x0A, 100), cc(0x50, 100), juce::MidiMessage::controllerEvent(2, 0x08, 100),
                      juce::MidiMessage::pitchWheel(1, 9000), juce::MidiMessage::programChange(1, 8) });
    for (auto* p : controller.params.list)
        EXPECT_EQ(p->getParamValue(), 0.0f) << p->getHostName();
    EXPECT_TRUE(controller.sent().empty());
}

TEST(MidiControllerProfile, OutputsSendTheFirstValueThenOnlyMovesOfAtLeastFiveThousandths)
{
    LoadedController controller;
    auto& m = controller.manager;

    // A continuous output sends the value on the 0..127 scale, cut to a whole number.
    m.sendOutputForParam("Gain", 0.5);
    // 0.504 is just 0.004 away from 0.5 and sends nothing. 0.51 of 127 is 64.77, cut to 64, and
    // 2.0 is held at 127.
    m.sendOutputForParam("Gain", 0.504);
    m.sendOutputForParam("Gain", 0.51);
    m.sendOutputForParam("Gain", 2.0);
    EXPECT_EQ(controller.sent(), (std::vector<Bytes> { { 0xb0, 0x08, 63 }, { 0xb0, 0x08, 64 }, { 0xb0, 0x08, 127 } }));

    // An on/off output: on at or above its on threshold, off at or below its off threshold.
    const std::pair<double, std::vector<Bytes>> steps[] = {
        { 0.7, { { 0xb0, 0x07, 0x40 } } }, { 0.4, {} },  { 0.6, { { 0xb0, 0x07, 0x40 } } },
        { 0.2, { { 0xb0, 0x07, 0x01 } } }, { 0.25, {} }, { 0.0, { { 0xb0, 0x07, 0x01 } } },
    };
    // 0.4 and 0.25 fall between the two thresholds and send nothing. 0.6 and 0.0 send the same
    // byte as the last message, so a repeated lamp state is not held back once the value has moved
    // far enough.
    for (const auto& [x, expected] : steps)
    {
        m.sendOutputForParam("Speed", x);
        EXPECT_EQ(controller.sent(), expected) << "at " << x;
    }

    m.sendOutputForParam("Browse", 1.0);
    // Converting NaN to a whole number is undefined in C++, so such a value has to be dropped
    // before it is scaled to a byte.
    m.sendOutputForParam("Gain", std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(controller.sent().empty()) << "no output for the target, or no value";
}

TEST(MidiControllerProfile, ParameterChangesLightTheirOutputs)
{
    LoadedController controller;
    controller.feed({ cc(0x08, 100), cc(0x16, 127), press(0x21) });
    // The lights come in the order of the messages. Gain's 100 must come back as 100, so the way
    // through the 0 to 1 scale may not lose a step when the result is cut to a whole number.
    EXPECT_EQ(controller.sent(),
              (std::vector<Bytes> { { 0xb0, 0x08, 100 }, { 0x90, 0x16, 127 }, { 0x90, 0x21, 127 } }));
}

TEST(MidiControllerProfile, SoftTakeoverHoldsBackAJumpAfterAPause)
{
    LoadedController controller;
    const auto& params = controller.params;

    // The jump from 0 to 64 is large, but both messages are in one block, so there is no pause
    // between them.
    controller.feed({ cc(0x07, 0), cc(0x07, 64) });
    EXPECT_NEAR(params.value("Speed"), 64.0f / 127.0f, 1.0e-6f) << "a fader moved without pause is followed";

    // Has to stay longer than the pause up to which the manager still follows a fader without
    // checking for a jump.
    juce::Thread::sleep(60);
    controller.feed({ cc(0x07, 127) });
    EXPECT_NEAR(params.value("Speed"), 64.0f / 127.0f, 1.0e-6f) << "a jump after a pause is held back";
    // The remembered value and the parameter part here: the held back message changes the first
    // and not the second.
    EXPECT_FLOAT_EQ(controller.manager.getPrevValue("Speed"), 127.0f) << "yet remembered";

    controller.feed({ cc(0x07, 66) });
    EXPECT_NEAR(params.value("Speed"), 66.0f / 127.0f, 1.0e-6f) << "near the last value it takes over again";
}

TEST(MidiControllerProfile, ProcessingAfterLoadingNeverAllocates)
{
    LoadedController controller;
    juce::MidiBuffer midi;
    for (int i = 0; i < 512; ++i)
    {
        const int k = i % 6;
        const auto m = k == 0   ? cc(0x10, 63 + i % 4)
                       : k == 1 ? cc(0x11, i % 2 == 0 ? 1 : 127)
                       : k == 2 ? cc(0x08, i % 128)
                       : k == 3 ? press(0x21, i % 2 == 0 ? 100 : 0)
                       : k == 4 ? press(0x3f, i % 3 == 0 ? 127 : 0)
                                : cc(0x07, i % 128);
        // The buffer is filled before the counter starts, so its own growth does not count. One
        // message per sample gives a block of 512 events.
        midi.addEvent(m, i);
    }

    controller.manager.processMidi(midi); // the first block queues the parameters' change messages
    controller.manager.processMidi(midi);
    AllocationCounter::Scope scope;
    controller.manager.processMidi(midi);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(MidiControllerProfile, SwappingProfilesWhileTheAudioThreadProcessesIsSafe)
{
    LoadedController controller;
    const auto path = controller.folder.write("Orbita DJ-2", orbitaProfile).getFullPathName();
    // Built once and then only read by the audio thread, so the manager is the one object both
    // threads work on.
    const auto midi = block(
        { cc(0x10, 65), cc(0x11, 1), cc(0x08, 90), press(0x21), release(0x21), press(0x3f), cc(0x07, 3) });

    std::atomic<bool> done { false };
    std::thread audio([&] {
        for (int i = 0; i < 10000; ++i)
            controller.manager.processMidi(midi);
        done = true;
    });

    int swaps = 0;
    while (! done)
    {
        // The first round loads over the profile that is already active; after that, unloading and
        // loading alternate. The audio thread thus meets a replaced profile, no profile and a new
        // one.
        if (++swaps % 2 == 0)
            controller.manager.unloadProfile();
        else
            EXPECT_TRUE(controller.manager.loadProfile(path));
        // Delivered in each round so that the init sequences queued by the loads do not pile up.
        controller.manager.deliverPendingOutput();
    }
    audio.join();
    // Fails if the audio thread was done before the first swap, since the two would then never
    // have overlapped.
    EXPECT_GT(swaps, 0);
}
