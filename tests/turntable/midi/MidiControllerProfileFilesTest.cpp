/*
 * Checks how controller profiles are found, read, refused and unloaded. The tests write profile
 * text into a ProfileFolder, pass a path or a listed name to the manager, and look at the parsed
 * entries, the active name, the remembered values or the blocks a recording sink received. Loading
 * itself only queues the init sequence; deliverPendingOutput or the running message loop hands it
 * to the sink. LoadedController starts a test with a profile already in place.
 */
#include "ProfileTestSupport.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

using namespace profiletest;

TEST(MidiControllerProfileFiles, LoadingSendsTheInitSequenceInFileOrderAsOneBlock)
{
    ProfileFolder folder;
    ProfileParams params;
    RecordingMidiOutSink sink;
    MidiControllerProfileManager manager;
    manager.setParameters(&params.list);
    manager.setOutput(&sink);

    ASSERT_TRUE(manager.loadProfile(folder.write("Orbita DJ-2", orbitaProfile).getFullPathName()));
    EXPECT_EQ(manager.getActiveProfileName(), "Orbita DJ-2");
    EXPECT_TRUE(sink.blocks.empty()) << "nothing reaches the device from the loading call itself";

    // Hands over the queue on this thread at once, so the test need not wait for the message loop.
    manager.deliverPendingOutput();
    ASSERT_EQ(sink.blocks.size(), 1u);
    const auto& initBlock = sink.blocks[0];
    ASSERT_EQ(initBlock.size(), 3u);
    EXPECT_EQ(initBlock[0].bytes, (Bytes { 0xb0, 0x7f, 0x01 }));
    EXPECT_EQ(initBlock[1].bytes, (Bytes { 0xb0, 0x7e, 0x01 })) << "missing bytes carry over";
    EXPECT_EQ(initBlock[2].bytes, (Bytes { 0x90, 0x21, 0x00 }));
    // All messages share position 0, so their place in the block is what keeps the order of the
    // file.
    for (const auto& m : initBlock)
        EXPECT_EQ(m.samplePosition, 0);
}

TEST(MidiControllerProfileFiles, TheOutputQueueIsDeliveredOnTheMessageThreadByItself)
{
    ProfileFolder folder;
    RecordingMidiOutSink sink;
    MidiControllerProfileManager manager;
    manager.setOutput(&sink);
    ASSERT_TRUE(manager.loadProfile(folder.write("Orbita DJ-2", orbitaProfile).getFullPathName()));

    // Runs the message loop in steps of 5 ms and stops at the first block, giving up after 100
    // steps, about half a second.
    for (int i = 0; i < 100 && sink.blocks.empty(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    EXPECT_EQ(sink.blocks.size(), 1u);
}

TEST(MidiControllerProfileFiles, UnreadableFilesAreRefusedAndTheCurrentProfileStays)
{
    LoadedController controller;
    ASSERT_TRUE(controller.loaded);
    const auto& folder = controller.folder;

    // One control is 78 characters long, so 28000 of them make 2184000, just above 2 MiB
    // (2097152). The XML is well formed and has the right root, which leaves the size as the
    // reason to refuse it.
    const auto huge = "<QuorvelMidiProfile><info><name>Huge</name></info><controls>"
                      + juce::String::repeatedString(
                          "<control><status>B0</status><midino>01</midino><target>Gain</target></control>", 28000)
                      + "</controls></QuorvelMidiProfile>";

    // The nested case opens 200000 elements and closes none. A parser that calls itself for each
    // level could run out of stack on it, so it has to be refused rather than followed to the end.
    const std::pair<const char*, juce::String> files[] = {
        { "wrong root",
          folder.write("root", "<MidiProfile><info><name>Other</name></info></MidiProfile>").getFullPathName() },
        { "not XML", folder.write("text", "B0 07 7F, B0 08 00").getFullPathName() },
        { "missing",
          folder.root.getChildFile("gone" + MidiControllerProfileManager::profileExtension).getFullPathName() },
        { "2 MiB", folder.write("huge", huge).getFullPathName() },
        { "deeply nested", folder.write("deep", "<QuorvelMidiProfile>" + juce::String::repeatedString("<a>", 200000))
                               .getFullPathName() },
        { "empty name", "" },
    };
    for (const auto& [what, path] : files)
    {
        EXPECT_FALSE(controller.manager.loadProfile(path)) << what;
        EXPECT_EQ(controller.manager.getActiveProfileName(), "Orbita DJ-2") << what;
    }

    // The name alone would not show that the controls survived the refused loads, so a message is
    // played through them as well. 127 takes Gain to the top of its range, 24.
    controller.feed({ cc(0x08, 127) });
    EXPECT_FLOAT_EQ(controller.params.value("Gain"), 24.0f) << "the kept profile still plays";
}

TEST(MidiControllerProfileFiles, HostileValuesAreReadWithinTheirRanges)
{
    // The temporary ProfileFolder lives until the end of this whole expression, so it still exists
    // while the file is parsed.
    const auto profile = MidiControllerProfileManager::parseProfileXml(ProfileFolder()
                                                                           .write("p", R"(
        <quorvelmidiprofile>
          <shiftButton/>
          <controls>
            <control><target>First</target><options><Invert/><nonsense/><SoftTakeOver/><diff/></options></control>
            <control><status>123456789ABCDEF0x9q0</status><midino>  </midino><target>Second</target></control>
          </controls>
          <initSequence><message><byte2>7F</byte2></message></initSequence>
          <outputs>
            <output><target>First</target><onThreshold>1e999</onThreshold><offThreshold>nan</offThreshold></output>
            <output><status>B0</status></output>
          </outputs>
        </quorvelmidiprofile>)")
                                                                           .getFullPathName());
    ASSERT_NE(profile, nullptr) << "element names are matched without regard to case";

    // The empty element is enough to mark a shift button as present; its status then reads as 0.
    EXPECT_TRUE(profile->hasShiftButton);
    EXPECT_EQ(profile->shiftStatus, 0);
    ASSERT_EQ(profile->controls.size(), 2);
    EXPECT_EQ(profile->controls[0].status, 0) << "a missing first status is 0";
    // Option names match without regard to case, as Invert and SoftTakeOver show, and the unknown
    // one adds no flag.
    EXPECT_EQ(profile->controls[0].options,
              MidiProfileEntry::invert | MidiProfileEntry::softTakeover | MidiProfileEntry::diff);
    // Without x and q the digits read 123456789ABCDEF090, and the low eight bits of that are 0x90.
    // The long number must not fail or saturate.
    EXPECT_EQ(profile->controls[1].status, 0x90) << "non-hex characters skipped, low eight bits kept";
    // The control before it gave no number either, so what carries over is 0.
    EXPECT_EQ(profile->controls[1].midino, 0) << "a blank number carries over";
    ASSERT_EQ(profile->initSequence.size(), 1);
    EXPECT_EQ(profile->initSequence[0].status, 0);
    EXPECT_EQ(profile->initSequence[0].byte2, 0x7f);
    ASSERT_EQ(profile->outputs.size(), 1) << "an output without a target is dropped";
    // 1e999 is too large for a double and nan is not a number. Neither gets through as a
    // threshold: they end as 0.5 and 0.01, so later comparisons work with finite values.
    EXPECT_EQ(profile->outputs[0].onThreshold, 0.5);
    EXPECT_EQ(profile->outputs[0].offThreshold, 0.01);
    EXPECT_EQ(profile->outputs[0].on, 127);
}

TEST(MidiControllerProfileFiles, TheUserFolderIsListedFirstAndWinsOverTheProfileDirectory)
{
    const TemporaryMakerFolders makerFolders;
    ASSERT_TRUE(midiProfilesDir().createDirectory());
    const auto userCopy = midiProfilesDir().getChildFile("Orbita DJ-2"
                                                         + MidiControllerProfileManager::profileExtension);
    userCopy.replaceWithText(orbitaProfile);

    ProfileFolder shared;
    shared.write("Orbita DJ-2", orbitaProfile);
    shared.write("Deck Pads", orbitaProfile);
    // This file and the next must stay out of the list: the first has valid content but the wrong
    // extension, the second has the right extension but lies in a subfolder.
    shared.root.getChildFile("notes.xml").replaceWithText(orbitaProfile);
    shared.root.getChildFile("sub").getChildFile("Nested" + MidiControllerProfileManager::profileExtension).create();

    MidiControllerProfileManager manager;
    manager.setProfileDirectory(shared.root.getFullPathName());
    // Orbita DJ-2 exists in both folders but is listed once. It comes before Deck Pads, against
    // the alphabet, because the user folder is listed first.
    EXPECT_EQ(manager.getAvailableProfiles(), juce::StringArray({ "Orbita DJ-2", "Deck Pads" }));
    EXPECT_EQ(manager.getProfilePath("Orbita DJ-2"), userCopy.getFullPathName());
    // An unknown name gives an empty path, which loadProfile refuses.
    EXPECT_EQ(manager.getProfilePath("Unknown"), juce::String());

    EXPECT_TRUE(manager.loadProfile("Deck Pads")) << "a listed name loads";
    // The file is called Deck Pads, but its content is the same as the other's, so the active name
    // can differ from the name used to load it.
    EXPECT_EQ(manager.getActiveProfileName(), "Orbita DJ-2") << "the name inside the file";
}

TEST(MidiControllerProfileFiles, DevicesFindTheFirstProfileWhoseNameFitsEitherWay)
{
    const TemporaryMakerFolders makerFolders;
    ProfileFolder folder;
    folder.write("Orbita DJ-2", orbitaProfile);
    folder.write("Pad Grid", orbitaProfile);

    MidiControllerProfileManager manager;
    manager.setProfileDirectory(folder.root.getFullPathName());

    // The rows follow from a search for one name inside the other, in both directions. An empty
    // device name lies inside any profile name, so the first listed profile is returned; if
    // nothing fits, the result is empty.
    const std::pair<const char*, const char*> cases[] = {
        { "Orbita DJ-2 MIDI 1", "Orbita DJ-2" }, // the device name holds the profile's
        { "Pad", "Pad Grid" },                   // the profile's name holds the device's
        { "Pad Grid", "Pad Grid" },
        { "orbita dj-2", "" }, // case counts
        { "", "Orbita DJ-2" }, // any device: the first profile
    };
    for (const auto& [device, expected] : cases)
        EXPECT_EQ(manager.findProfileForDevice(device), juce::String(expected)) << "device \"" << device << "\"";
}

TEST(MidiControllerProfileFiles, UnloadingForgetsTheProfileAndItsRememberedValues)
{
    LoadedController controller;
    controller.feed({ cc(0x12, 9) });
    EXPECT_FLOAT_EQ(controller.manager.getPrevValue("Nudge"), 9.0f);

    // Unloading clears the remembered values but leaves the parameters alone, so Nudge itself
    // keeps its 9.
    controller.manager.unloadProfile();
    EXPECT_FALSE(controller.manager.hasActiveProfile());
    EXPECT_EQ(controller.manager.getPrevValue("Nudge"), 0.0f);
    controller.feed({ cc(0x12, 9) });
    EXPECT_EQ(controller.params.value("Nudge"), 9.0f) << "nothing more is processed";

    ASSERT_TRUE(controller.manager.loadProfile(
        controller.folder.root.getChildFile("Orbita DJ-2.quorvel-midi-profile").getFullPathName()));
    EXPECT_EQ(controller.manager.getPrevValue("Nudge"), 0.0f) << "a new load starts from 0";
}
