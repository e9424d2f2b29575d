/*
 * Checks how MidiParam turns input from MIDI, keys, the host and saved scenes into one plain
 * value. Outside positions run from 0 to 1; inversion, modulation, ranges and button modes decide
 * which plain value comes out. Most tests use a free-standing parameter, while those about host
 * gestures add it to a HostStub first. The object behind getParam holds the value, the
 * quantisation and the recorded changes, and an alias shares it. One test switches the global
 * DawSupportsSyncAutomation and must set it back, or later tests would run with delayed gestures.
 */
#include "framework/params/MidiParam.h"
#include "support/BareProcessor.h"
#include "support/CapturedMessageWindows.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
MidiParam makeParam(const juce::String& name, float start, float end)
{
    return MidiParam(name, juce::NormalisableRange<float>(start, end));
}

// Registers parameters with a bare processor, so that host gestures and host notifications happen.
using HostStub = BareProcessor<juce::AudioProcessor>;
} // namespace

TEST(MidiParam, NamesIdentifierAndHostFacingAttributes)
{
    // The identifier drops the space, the hyphen and the exclamation mark, while the parameter ID
    // keeps the name as given. Scenes look a parameter's node up by its identifier, so a change to
    // this filtering would lose saved values.
    MidiParam p("Filter Cut-off!", juce::NormalisableRange<float>(20.0f, 20000.0f));
    EXPECT_EQ(p.getIdentifier().toString(), "FilterCutoff");
    EXPECT_EQ(p.getParameterID(), "Filter Cut-off!");
    EXPECT_EQ(p.getVersionHint(), 1);

    p.setName("Cutoff");
    EXPECT_EQ(p.getDisplayName(), "Cutoff");
    EXPECT_EQ(p.getName(100), "Filter Cut-off!"); // the host name never changes
    EXPECT_TRUE(p.isAutomatable());
}

TEST(MidiParam, MidiValueOnAContinuousRange)
{
    auto p = makeParam("Freq", 20.0f, 20000.0f);
    // Position 0.3 gives 20 + 0.3 * 19980 = 6014; the inverted parameter below mirrors it to 0.7
    // and gives 14006.
    p.onMidiMatched(0.3f, 0.0);
    EXPECT_NEAR(p.getParamValue(), 20.0f + 0.3f * 19980.0f, 0.01f);

    auto inverted = makeParam("Freq", 20.0f, 20000.0f);
    inverted.setInverted(true);
    inverted.onMidiMatched(0.3f, 0.0);
    EXPECT_NEAR(inverted.getParamValue(), 20.0f + 0.7f * 19980.0f, 0.01f);
    // Inversion acts only between position and plain value, so the host still reads back the 0.3
    // that came in.
    EXPECT_NEAR(inverted.getValue(), 0.3f, 1.0e-6f);
}

TEST(MidiParam, TextIsAPlainValue)
{
    auto p = makeParam("Freq", 20.0f, 20000.0f);
    // Text is read in plain units and then turned into a position: (440 - 20) / 19980 is about
    // 0.021.
    EXPECT_FLOAT_EQ(p.getValueForText("440"), (440.0f - 20.0f) / 19980.0f);
    p.setParamValue(1234.567f);
    EXPECT_EQ(p.getCurrentValueAsText(), "1234.57");
}

TEST(MidiParam, FirstUpdateAlwaysMapsThenUnchangedValuesReturn)
{
    auto p = makeParam("Pitch", -24.0f, 24.0f);
    // Position 0 is the bottom of the range, so the plain value must read -24. An update dropped
    // as a repeat could leave the parameter at some other value.
    p.updateValue(0.0f, false, 0.0);
    EXPECT_EQ(p.getParamValue(), -24.0f);
}

TEST(MidiParam, ModulationIsAddedBeforeTheCurrentRangeClamp)
{
    auto p = makeParam("Depth", 0.0f, 100.0f);
    p.setRange(0.0f, 50.0f);
    p.setModValue(0.2f);
    // 0.9 and the modulation of 0.2 add up to 1.1, beyond the top. The result stops at 50, the end
    // of the current range, and not at 100, the end of the maximum range.
    p.updateValue(0.9f, false, 0.0);
    EXPECT_EQ(p.getParamValue(), 50.0f);
    EXPECT_NEAR(p.getValue(), 0.9f, 1.0e-6f); // the host value keeps the unmodulated position
}

TEST(MidiParam, NonFiniteHostValuesAreIgnored)
{
    auto p = makeParam("Depth", 0.0f, 100.0f);
    p.setParamValue(25.0f);
    // Comparisons with NaN are false, so a clamp alone need not stop it. Both writes must be
    // dropped before they reach the value, which stays at 25.
    p.setValue(std::numeric_limits<float>::quiet_NaN());
    p.setValue(std::numeric_limits<float>::infinity());
    EXPECT_EQ(p.getParamValue(), 25.0f);
}

TEST(MidiParam, SetRangeNarrowsInsideTheMaxRangeAndReplacesItOutside)
{
    struct Case
    {
        float maxStart, maxEnd, min, max, expectedMaxStart, expectedMaxEnd;
    };
    // In the first row 10 to 50 fits inside 0 to 100, so the maximum range stays. In the third,
    // 0.2 to 0.4 fits too, but 0 to 1 counts as the default and gives way. In the last, -5 lies
    // outside, and the maximum range is replaced by -5 to 5 rather than stretched to -5 to 100.
    const Case cases[] = {
        { 0.0f, 100.0f, 10.0f, 50.0f, 0.0f, 100.0f },
        { 0.0f, 1.0f, 10.0f, 50.0f, 10.0f, 50.0f }, // the default range takes the first range given
        { 0.0f, 1.0f, 0.2f, 0.4f, 0.2f, 0.4f },
        { 0.0f, 100.0f, -5.0f, 5.0f, -5.0f, 5.0f },
    };

    for (const auto& c : cases)
    {
        auto p = makeParam("P", c.maxStart, c.maxEnd);
        p.setRange(c.min, c.max);
        EXPECT_EQ(p.getMaxRange().start, c.expectedMaxStart);
        EXPECT_EQ(p.getMaxRange().end, c.expectedMaxEnd);
        EXPECT_EQ(p.getCurrentRange().start, c.min);
        EXPECT_EQ(p.getCurrentRange().end, c.max);
    }
}

TEST(MidiParam, StepsFollowWholeStepsAndQuantisation)
{
    auto toggle = makeParam("T", 0.0f, 1.0f);
    toggle.setBeatQuant(BeatQuantizations::allInts);
    EXPECT_EQ(toggle.getNumSteps(), 2);
    EXPECT_TRUE(toggle.isBoolean());

    auto choice = makeParam("C", 0.0f, 8.0f);
    // Whole steps include both ends, so 0 to 8 makes nine values.
    choice.getParam()->setWholeStep();
    EXPECT_EQ(choice.getNumSteps(), 9);
    EXPECT_TRUE(choice.isDiscrete());

    // Built with the same 0 to 1 range as the toggle, yet it reports far more than two steps: the
    // count depends on the quantisation settings and not on the range alone.
    auto rate = makeParam("R", 0.0f, 1.0f);
    rate.setQProps(QuantizeBeat, { 0.015625f, 4.0f }, 0, true);
    rate.setBeatQuant(BeatQuantizations::straight);
    EXPECT_EQ(rate.getNumSteps(), 32767);
}

TEST(MidiParam, ButtonModesDriveTheValue)
{
    auto toggle = makeParam("T", 0.0f, 1.0f);
    toggle.setButtonMode(MidiParam::toggle);
    // Any press above zero flips a toggle whatever its strength: 0.8 turns it on here, and 0.5
    // turns it off two calls later.
    toggle.onMidiMatched(0.8f, 0.0);
    EXPECT_EQ(toggle.getParamValue(), 1.0f);
    toggle.onMidiMatched(0.0f, 0.0); // a release changes nothing
    EXPECT_EQ(toggle.getParamValue(), 1.0f);
    toggle.onMidiMatched(0.5f, 0.0);
    EXPECT_EQ(toggle.getParamValue(), 0.0f);

    auto momentary = makeParam("M", 0.0f, 1.0f);
    momentary.setButtonMode(MidiParam::momentary);
    // A momentary button goes to the full value even for a press of 0.4, and the release at 0
    // brings it back down.
    momentary.onMidiMatched(0.4f, 0.0);
    EXPECT_EQ(momentary.getParamValue(), 1.0f);
    momentary.onMidiMatched(0.0f, 0.0);
    EXPECT_EQ(momentary.getParamValue(), 0.0f);
}

TEST(MidiParam, HostWriteDuringAGestureIsDroppedAndAppliedAfterIt)
{
    HostStub host;
    auto* p = new MidiParam("Level", juce::NormalisableRange<float>(0.0f, 10.0f));
    // The processor takes ownership of the parameter, so p is not deleted here and is valid as
    // long as host is.
    host.addParameter(p);

    p->startGesture();
    EXPECT_TRUE(p->isGesturing());
    // While the user holds the control, a host write must not move it.
    p->setValue(0.8f);
    EXPECT_EQ(p->getParamValue(), 0.0f);

    p->endGesture();
    EXPECT_FALSE(p->isGesturing());
    // Sends the same 0.8 again on purpose. Had the dropped write been remembered as the latest
    // value, this one could pass for a repeat and the plain value would stay at 0 instead of 8.
    p->setValue(0.8f);
    EXPECT_FLOAT_EQ(p->getParamValue(), 8.0f);
}

TEST(MidiParam, AliasSharesTheValueObject)
{
    auto target = makeParam("freqTarget", -16.0f, 16.0f);
    target.setName("Scratch");
    // The alias takes its names from the target: the identifier from the name given at
    // construction, the display name from setName.
    MidiParam alias("", target);
    EXPECT_EQ(alias.getParam(), target.getParam());
    EXPECT_EQ(alias.getIdentifier().toString(), "freqTarget");
    EXPECT_EQ(alias.getDisplayName(), "Scratch");

    // Both point at one value object, so a write through the alias shows in the target with no
    // copying step.
    alias.setParamValue(4.0f);
    EXPECT_EQ(target.getParamValue(), 4.0f);
}

TEST(MidiParam, SceneRoundTripRestoresValueRangesUnitsAndQuantisation)
{
    juce::ValueTree scene("scene"), beatScene;
    {
        auto p = makeParam("Rate", 0.0f, 20.0f);
        p.setQProps(QuantizeBeat, { 0.015625f, 4.0f }, 0, true);
        p.setQProps(QuantizePitch, { -24.0f, 24.0f }, 0, false);
        // Narrower than the 0 to 20 given at construction, so the scene has to carry the maximum
        // and the current range separately.
        p.setRange(2.0f, 16.0f);
        p.setUnits("Hz");
        p.setParamValue(12.0f);
        p.saveScene(scene);
        p.setBeatQuant(BeatQuantizations::dotted);
        // A ValueTree is a reference to shared data. Without createCopy the second save would
        // write into scene as well, and the unquantised case below would be lost.
        beatScene = scene.createCopy();
        p.saveScene(beatScene);
        EXPECT_EQ(static_cast<int>(beatScene.getChildWithName("Rate")["QIndex"]), BeatQuantizations::dotted);
    }

    // Starts with a different range and no units set, so the figures checked below have to come
    // from the scene.
    auto restored = makeParam("Rate", 0.0f, 1.0f);
    restored.setQProps(QuantizeBeat, { 0.015625f, 4.0f }, 0, true);
    restored.setQProps(QuantizePitch, { -24.0f, 24.0f }, 0, false);
    restored.loadScene(scene);
    EXPECT_EQ(restored.getMaxRange().end, 20.0f);
    EXPECT_EQ(restored.getCurrentRange().start, 2.0f);
    EXPECT_EQ(restored.getCurrentRange().end, 16.0f);
    EXPECT_EQ(restored.getUnits(), "Hz");
    EXPECT_FALSE(restored.isQuantizing());
    EXPECT_FLOAT_EQ(restored.getParamValue(), 12.0f);
    EXPECT_TRUE(restored.getSceneCopy().isValid());

    // Loads over the state just restored: the quantisation becomes dotted, and the units change
    // from Hz to meas along with it.
    restored.loadScene(beatScene);
    EXPECT_EQ(restored.getParam()->getBeatQuant(), BeatQuantizations::dotted);
    EXPECT_EQ(restored.getUnits(), "meas");

    // A node with just a value and a pitch index must be enough to move the parameter from beat to
    // pitch quantisation.
    juce::ValueTree pitchScene("scene");
    pitchScene.getOrCreateChildWithName("Rate", nullptr).setProperty("value", 0.0, nullptr);
    pitchScene.getChildWithName("Rate").setProperty("pitch_QIndex", MusicalScales::major, nullptr);
    restored.loadScene(pitchScene);
    EXPECT_TRUE(restored.getParam()->isQuantizingPitch());
}

TEST(MidiParam, SceneWithoutValueGivesTheDefaultAndMetaParametersIgnoreScenes)
{
    auto p = makeParam("Gain", 0.0f, 10.0f);
    p.setDefaultValue(2.5f, false);
    p.setParamValue(9.0f);
    juce::ValueTree scene("scene");
    scene.getOrCreateChildWithName("Gain", nullptr);
    // The node exists but has no value property, so the parameter goes to its default of 2.5
    // instead of keeping 9.
    p.loadScene(scene);
    EXPECT_FLOAT_EQ(p.getParamValue(), 2.5f);

    auto meta = makeParam("Play", 0.0f, 1.0f);
    meta.setMetaParameter(true);
    meta.setParamValue(1.0f);
    juce::ValueTree metaScene("scene");
    metaScene.getOrCreateChildWithName("Play", nullptr).setProperty("value", 0.0, nullptr);
    // The scene asks for 0, but a meta parameter keeps the 1 it had.
    meta.loadScene(metaScene);
    EXPECT_EQ(meta.getParamValue(), 1.0f);
}

TEST(MidiParam, LegacyMixSavedAsUnitRangeLoadsAsPercent)
{
    auto mix = makeParam("Mix", 0.0f, 1.0f);
    // The range 0 to 1 is the default, so this replaces the maximum range as well and the
    // parameter works in percent.
    mix.setRange(0.0f, 100.0f);
    mix.setUnits("%");

    juce::ValueTree scene("scene");
    auto node = scene.getOrCreateChildWithName("Mix", nullptr);
    // Old scenes stored the mix as 0 to 1. Taking these ranges over would shrink the percent
    // range, so the load must leave 0 to 100 in place, and the stored QIndex must not turn
    // quantising on.
    node.setProperty("UnQ_Prop_MaxRange_min", 0.0, nullptr);
    node.setProperty("UnQ_Prop_MaxRange_max", 1.0, nullptr);
    node.setProperty("UnQ_Prop_CurrentRange_min", 0.0, nullptr);
    node.setProperty("UnQ_Prop_CurrentRange_max", 1.0, nullptr);
    node.setProperty("units", "%", nullptr);
    node.setProperty("QIndex", BeatQuantizations::straight, nullptr);
    node.setProperty("value", 0.5, nullptr);

    mix.loadScene(scene);
    EXPECT_EQ(mix.getMaxRange().end, 100.0f);
    EXPECT_EQ(mix.getCurrentRange().end, 100.0f);
    EXPECT_FALSE(mix.isQuantizing());
}

TEST(MidiParam, SettingsKeepInvertedAndTheWholeSceneInModeOne)
{
    juce::ValueTree settings("settings");
    float savedPlain = 0.0f;
    {
        auto p = makeParam("Enabled", 0.0f, 1.0f);
        p.setSettingsMode(MidiParam::wholeSceneInSettings);
        p.setInverted(true);
        p.setValue(0.25f); // host position 0.25 of an inverted parameter: plain value 0.75
        // Kept outside the block because the parameter is gone by the time the restored one is
        // compared with it.
        savedPlain = p.getParamValue();
        p.saveSettings(settings);
    }

    auto restored = makeParam("Enabled", 0.0f, 1.0f);
    restored.setSettingsMode(MidiParam::wholeSceneInSettings);
    restored.loadSettings(settings);
    EXPECT_TRUE(restored.isInverted());
    EXPECT_FLOAT_EQ(savedPlain, 0.75f);
    // Compares plain values, which depend on the inverted flag and the position together: a
    // restored position of 0.25 without the flag would read 0.25 and not 0.75.
    EXPECT_FLOAT_EQ(restored.getParamValue(), savedPlain);
    // ValueTree equality means the same underlying node, so an equal copy would not pass.
    EXPECT_EQ(restored.getSettingsTree(), settings.getChildWithName("Enabled"));
}

TEST(MidiParam, RealTimeRecordingStampsEachAppliedChange)
{
    auto p = makeParam("Launch", 0.0f, 1.0f);
    p.getParam()->realTimeRecording = true;
    // The last argument is the time stamp, and the change must appear at that index of the curve.
    // Checking indices 16 and 17 catches a shift by one.
    p.updateValue(1.0f, false, 17.0);
    p.updateValue(0.0f, false, 40.0);
    EXPECT_EQ(p.getParam()->getNumRealTimePoints(), 2);

    const float* curve = p.getParam()->buildAutomationCurve(64, 1000); // no ramp below 2000 Hz
    EXPECT_EQ(curve[16], 0.0f);
    EXPECT_EQ(curve[17], 1.0f);
    EXPECT_EQ(curve[40], 0.0f);
}

TEST(MidiParam, WithoutSyncAutomationHostGesturesFollowOnTheMessageThread)
{
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float) override {}
        // The conditional picks the counter itself, so the increment lands on begins or on ends.
        void parameterGestureChanged(int, bool starting) override { (starting ? begins : ends)++; }
        int begins = 0, ends = 0;
    } counter;

    HostStub host;
    auto* p = new MidiParam("Level", juce::NormalisableRange<float>(0.0f, 1.0f));
    host.addParameter(p);
    p->addListener(&counter);

    DawSupportsSyncAutomation = false;
    // Read before the change, so the measured span can only be longer than the real one. The limit
    // of 99 leaves a little room for timer rounding.
    const auto changedAt = juce::Time::getMillisecondCounterHiRes();
    p->setWithGesture(0.5f);
    // No message has been dispatched yet, so the host must not have heard of the gesture.
    EXPECT_EQ(counter.begins, 0);
    EXPECT_TRUE(pumpMessagesUntil([&counter] { return counter.begins == 1; }));
    // It closes 100 ms after the last change, never sooner.
    EXPECT_TRUE(pumpMessagesUntil([&counter] { return counter.ends == 1; }));
    EXPECT_GE(juce::Time::getMillisecondCounterHiRes() - changedAt, 99.0);
    EXPECT_EQ(counter.begins, 1);
    DawSupportsSyncAutomation = true;

    // With the flag back on, the gesture opens and closes inside the call, so both counters read 2
    // without pumping messages.
    p->setWithGesture(0.7f);
    EXPECT_EQ(counter.begins, 2);
    EXPECT_EQ(counter.ends, 2);
    p->removeListener(&counter);
}

TEST(MidiParam, MappedKeyDrivesTheValueAndIgnoresExtraModifiers)
{
    // Collects the text of the message window that confirms a learnt key, so that the test can
    // read it.
    const CapturedMessageWindows captured;
    auto p = makeParam("Pad", 0.0f, 1.0f);
    p.setButtonMode(MidiParam::toggle);
    p.enableKeyLearn(true);
    EXPECT_TRUE(p.handleKeyPress(juce::KeyPress('a'), true)); // learnt, value unchanged
    // Learning ends with the first key, so the next press drives the value instead of replacing
    // the mapping.
    EXPECT_FALSE(p.isKeyLearnEnabled());
    EXPECT_EQ(captured.getMessages(), juce::StringArray("Mapped Key: A"));
    EXPECT_EQ(p.getParamValue(), 0.0f);

    EXPECT_TRUE(p.handleKeyPress(juce::KeyPress('a', juce::ModifierKeys::shiftModifier, 0), true));
    EXPECT_EQ(p.getParamValue(), 1.0f);
    // Returns true although nothing changes, because the key belongs to this parameter; the
    // unmapped key below returns false.
    EXPECT_TRUE(p.handleKeyPress(juce::KeyPress('a'), false)); // a release leaves a toggle alone
    EXPECT_EQ(p.getParamValue(), 1.0f);
    EXPECT_FALSE(p.handleKeyPress(juce::KeyPress('b'), true));
}
