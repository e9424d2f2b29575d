/*
 * Covers the adaptor's work that is split between threads: learning a tick message, saving and
 * loading settings, and switching MIDI inputs. processMidi picks the message to learn or notices
 * the timeout, and deliverPendingWork then makes the mapping and shows the text. Device changes
 * are posted to the message thread, so the tests pump its loop before looking at the fake devices.
 * The installed directory and the standalone predicate are process-wide, so they are put back
 * after use.
 */
#include "support/AllocationCounter.h"
#include "support/CapturedMessageWindows.h"
#include "turntable/platter/MidiDeviceDirectory.h"
#include "turntable/platter/PlatterFixture.h"

#include <gtest/gtest.h>

#include <map>

using P = Turntable::Param;

namespace
{
// Two inputs and whatever outputs a test names, remembering what was enabled and opened.
class FakeDevices : public MidiDeviceDirectory
{
public:
    juce::Array<juce::MidiDeviceInfo> getInputs() override
    {
        juce::Array<juce::MidiDeviceInfo> list;
        list.add({ "Dev A", "id-a" });
        list.add({ "Dev B", "id-b" });
        return list;
    }
    void setInputEnabled(const juce::String& identifier, bool enabled) override { inputs[identifier] = enabled; }
    juce::Array<juce::MidiDeviceInfo> getOutputs() override { return outputs; }
    std::unique_ptr<MidiOutSink> openOutput(const juce::String& identifier) override
    {
        opened.add(identifier);
        // No output is ever opened here; the identifier alone is recorded.
        return nullptr;
    }

    // Filled by setInputEnabled, but reading with [] adds an entry too, so empty() has to be
    // checked before any lookup.
    std::map<juce::String, bool> inputs;
    juce::Array<juce::MidiDeviceInfo> outputs;
    juce::StringArray opened;
};

struct InstalledDevices
{
    InstalledDevices() : previous(MidiDeviceDirectory::install(devices)) {}
    ~InstalledDevices() { MidiDeviceDirectory::install(previous); }
    // Has to stay above previous: members are initialised in this order, and the install call that
    // fills previous needs the devices to exist.
    std::shared_ptr<FakeDevices> devices = std::make_shared<FakeDevices>();
    std::shared_ptr<MidiDeviceDirectory> previous;
};

// Runs the message loop for 30 ms so that posted tasks get their turn.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }
} // namespace

TEST(PlatterLearn, AFittingControllerMapsTheTickOnTheMessageThread)
{
    struct Case
    {
        const char* name;
        bool forward;
        int value;
        P param;
        int mappedValue;
    };
    // What gets mapped is a single step of the same encoding, not the value received: 70 becomes
    // 65 and 60 becomes 63, one either side of 64, while 3 becomes 1 and 120 becomes 127, one
    // either side of 0 when counting round 128.
    for (const auto& c : { Case { "70 learning forward", true, 70, P::tickForwardParam, 65 },
                           Case { "3 learning forward", true, 3, P::tickForwardParam, 1 },
                           Case { "60 learning back", false, 60, P::tickBackParam, 63 },
                           Case { "120 learning back", false, 120, P::tickBackParam, 127 } })
    {
        SCOPED_TRACE(c.name);
        CapturedMessageWindows windows;
        PlatterFixture f;
        f.map(P::touchParam, cc(21, 0));
        f.adaptor.startTickLearning(c.forward);

        // The touch controller and values that fit no tick are passed over; the audio thread shows nothing.
        auto midi = PlatterFixture::bufferOf({ { 0, cc(21, c.value) }, { 5, cc(22, 30) }, { 9, cc(22, c.value, 4) } });
        {
            // Opened after the buffer is built, so the count holds processMidi's allocations and
            // not the test's own.
            AllocationCounter::Scope scope;
            f.adaptor.processMidi(midi, 512);
            EXPECT_EQ(scope.count(), 0u);
        }
        EXPECT_TRUE(windows.getMessages().isEmpty());
        // The flags drop during the block, before the mapping exists, so a later message cannot be
        // learned as well.
        EXPECT_FALSE(f.adaptor.learnForward.load() || f.adaptor.learnBack.load()) << "learning ended";

        f.adaptor.deliverPendingWork();
        // Controller 22 and channel 4 are kept as received; the value alone is changed.
        const auto expected = cc(22, c.mappedValue, 4);
        auto& mapped = f.deckFixture.param(c.param).getMappedMessages();
        ASSERT_EQ(mapped.size(), 1);
        EXPECT_TRUE(mapped[0]->isEqualTo(expected, true));
        EXPECT_EQ(windows.getMessages(),
                  juce::StringArray(TurntableMidiAdaptor::mappedText + expected.getDescription()));
    }
}

TEST(PlatterLearn, NothingFittingFor5SecondsEndsWithTheTimeoutText)
{
    CapturedMessageWindows windows;
    PlatterFixture f;
    f.adaptor.startTickLearning(true);
    // 20, 30, 40 and 50 fit no forward tick, so learning goes on through all four blocks.
    for (int v = 20; v <= 50; v += 10)
        f.process({ { 0, cc(30, v) } }, 512);
    f.adaptor.deliverPendingWork();
    EXPECT_TRUE(f.adaptor.learnForward.load()) << "still learning within 5 s";
    EXPECT_TRUE(windows.getMessages().isEmpty());

    // Moves the start 5001 ms into the past instead of waiting. Another block has to run, because
    // the timeout is noticed in processMidi.
    f.adaptor.learnStartTime = static_cast<juce::int64>(juce::Time::getMillisecondCounter()) - 5001;
    f.process({ { 0, cc(30, 40) } }, 512);
    EXPECT_FALSE(f.adaptor.learnForward.load());
    f.adaptor.deliverPendingWork();
    EXPECT_EQ(windows.getMessages(), juce::StringArray("No Messages Recieved - Try Again"));
    EXPECT_TRUE(f.deckFixture.param(P::tickForwardParam).getMappedMessages().isEmpty());
}

TEST(PlatterSettings, RoundTripAndDefaults)
{
    InstalledDevices installed;
    juce::ValueTree deckSettings("turntable0");
    {
        PlatterFixture f;
        f.adaptor.listenToDevice("Dev B");
        f.adaptor.platterMode = TurntableMidiAdaptor::herculesT7;
        f.adaptor.useControl = false;
        f.adaptor.freq.setParamValue(40.0f);
        f.adaptor.saveSettings(deckSettings);
    }
    const auto node = deckSettings.getChildWithName("TT_MIDIAdaptor");
    ASSERT_TRUE(node.isValid());
    EXPECT_EQ(node["preferredDevice"].toString(), "Dev B");
    // The mode is stored as a plain number, and herculesT7 is 4.
    EXPECT_EQ(static_cast<int>(node["midiTouchMode"]), 4);
    EXPECT_FALSE(static_cast<bool>(node["useControl"]));
    EXPECT_TRUE(deckSettings.getChildWithName("Freq").isValid()) << "beside the adaptor's node";
    EXPECT_TRUE(deckSettings.getChildWithName("BW").isValid());

    PlatterFixture g;
    g.adaptor.loadSettings(deckSettings);
    EXPECT_EQ(g.adaptor.getPreferredDevice(), "Dev B");
    EXPECT_EQ(g.adaptor.platterMode.load(), 4);
    EXPECT_FALSE(g.adaptor.useControl.load());
    EXPECT_EQ(g.adaptor.freq.getParamValue(), 25.0f) << "the tuning controls keep no value across sessions";

    // Missing keys, or a mode that is no number, give the defaults.
    juce::ValueTree broken("turntable0");
    broken.getOrCreateChildWithName("TT_MIDIAdaptor", nullptr).setProperty("midiTouchMode", "lots", nullptr);
    for (const auto& tree : { juce::ValueTree("turntable0"), broken })
    {
        PlatterFixture h;
        // Both values are moved off their defaults first, so the checks fail if loading leaves
        // them untouched.
        h.adaptor.platterMode = 3;
        h.adaptor.useControl = false;
        h.adaptor.loadSettings(tree);
        EXPECT_EQ(h.adaptor.getPreferredDevice(), "all");
        EXPECT_EQ(h.adaptor.platterMode.load(), 2);
        EXPECT_TRUE(h.adaptor.useControl.load());
    }
    // Empties the message queue while the fake devices are still installed, so a posted change
    // cannot reach the directory put back afterwards.
    pump();
}

TEST(PlatterDevices, ListeningEnablesTheNamedInputOrEveryInput)
{
    InstalledDevices installed;
    auto& inputs = installed.devices->inputs;
    PlatterFixture f;

    // A name beginning with "all", in any case, selects both inputs.
    f.adaptor.listenToDevice("ALL inputs");
    EXPECT_TRUE(inputs.empty()) << "the devices change on the message thread, from a posted task";
    pump();
    EXPECT_TRUE(inputs["id-a"]);
    EXPECT_TRUE(inputs["id-b"]);

    f.adaptor.listenToDevice("Dev B");
    pump();
    EXPECT_FALSE(inputs["id-a"]);
    EXPECT_TRUE(inputs["id-b"]);

    // Matches neither input, so Dev B is switched off and nothing takes its place.
    f.adaptor.listenToDevice("dev b");
    pump();
    EXPECT_FALSE(inputs["id-b"]) << "names other than \"all...\" compare exactly";
}

TEST(PlatterDevices, APostedTaskOutlivingTheAdaptorAndAStandaloneProgramChangeNothing)
{
    InstalledDevices installed;
    {
        auto adaptor = std::make_unique<TurntableMidiAdaptor>(nullptr);
        // The task is still queued when the adaptor is destroyed at the end of this scope, so it
        // has to find that out before touching anything.
        adaptor->listenToDevice("all");
    }
    pump();
    EXPECT_TRUE(installed.devices->inputs.empty());

    const auto previous = TurntableMidiAdaptor::setStandalonePredicate([] { return true; });
    {
        TurntableMidiAdaptor adaptor(nullptr);
        adaptor.listenToDevice("all");
        pump();
        // A standalone program still remembers the chosen name; it just leaves the inputs alone.
        EXPECT_EQ(adaptor.getPreferredDevice(), "all");
    }
    TurntableMidiAdaptor::setStandalonePredicate(previous);
    EXPECT_TRUE(installed.devices->inputs.empty());
}
