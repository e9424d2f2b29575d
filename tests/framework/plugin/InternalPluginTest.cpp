/*
 * Checks the basic contract of a plugin object without a host: its standard parameters, live mode,
 * role as master, focus, block splitting and saved state. The tests call the object directly on
 * the test thread and read the result back. Work that is posted or done by a load thread needs a
 * pump or a wait first. A master registers its parameters and owns an effects chain, while focus
 * lives in data shared by all plugin objects.
 */
#include "framework/plugin/TestPlugin.h"
#include "support/AllocationCounter.h"
#include "support/StateLoading.h"

#include <gtest/gtest.h>

namespace
{
// Runs the message loop for about five milliseconds, so that requests posted by
// setAsMasterProcessor() are delivered while the plugin still exists.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(5); }
} // namespace

TEST(InternalPlugin, StartsWithOneEmptySourceAndAllListsDirty)
{
    TestPlugin plugin;
    ASSERT_EQ(plugin.getNumModSources(), 1);
    EXPECT_EQ(plugin.getModSource(0)->getType(), AutoMod::NONE);
    EXPECT_EQ(plugin.getModSource(0)->getNumLinks(), 0);
    // 7 is 1 + 2 + 4: three flags, all set from the start.
    EXPECT_EQ(plugin.getModDirtyMask(), 7);
    EXPECT_TRUE(plugin.getSharedData().isRegistered(&plugin));
}

TEST(InternalPlugin, StandardParametersAreSetUpButNotSeenByTheHost)
{
    TestPlugin plugin(2);
    plugin.initParams();
    // Called twice on purpose: a repeated set-up must not add parameters. The host still sees just
    // the two asked for in the constructor, as the standard ones are not in its list.
    plugin.initParams();
    EXPECT_EQ(plugin.getParameters().size(), 2);

    auto& enabled = plugin.getEnabledParam();
    EXPECT_EQ(enabled.getIdentifier().toString(), "intPlugEnabled");
    EXPECT_EQ(enabled.getDisplayName(), "Enabled");
    EXPECT_EQ(enabled.getParamValue(), 1.0f);
    EXPECT_TRUE(enabled.isBoolean());
    EXPECT_EQ(enabled.getButtonMode(), MidiParam::toggle);
    EXPECT_EQ(enabled.getSettingsMode(), MidiParam::wholeSceneInSettings);
    EXPECT_EQ(enabled.getParam()->getColor(), juce::Colours::gold);

    EXPECT_EQ(plugin.getGainParam().getParamValue(), 1.0f);
    EXPECT_EQ(plugin.getGainParam().getMaxRange().start, -20.0f);
    EXPECT_EQ(plugin.getGainParam().getUnits(), "dB");
    EXPECT_EQ(plugin.getMixParam().getParamValue(), 100.0f);
    // The default is in the normalised range, so 1.0 here is the same setting as the 100 percent
    // above.
    EXPECT_FLOAT_EQ(plugin.getMixParam().getDefaultValue(), 1.0f);
    EXPECT_EQ(plugin.getMixParam().getUnits(), "%");
    EXPECT_EQ(plugin.getLiveParam().getParamValue(), 0.0f);

    auto& length = plugin.getRecordLengthParam();
    EXPECT_EQ(length.getUnits(), "meas");
    EXPECT_EQ(length.getParamValue(), 1.0f);
    EXPECT_NEAR(length.getValue(), 0.5f, 1.0e-4f); // 1 measure sits at the middle
    EXPECT_EQ(length.getDisplayFormat(), "1/");
    EXPECT_EQ(length.getValueLabels().size(), 5);
}

TEST(InternalPlugin, LiveTurnsEnabledIntoAHoldButton)
{
    TestPlugin plugin;
    plugin.getLiveParam().setParamValue(0.7f); // whole-stepped: any value from 0.5 is "on"
    EXPECT_EQ(plugin.getLiveParam().getParamValue(), 1.0f);
    // Nothing is pumped between setting live and reading the button, so the change has to be
    // applied within the setter call.
    EXPECT_EQ(plugin.getEnabledParam().getButtonMode(), MidiParam::momentary);
    EXPECT_EQ(plugin.getEnabledParam().getParam()->getColor(), juce::Colours::lightblue);

    plugin.getLiveParam().setParamValue(0.0f);
    EXPECT_EQ(plugin.getEnabledParam().getButtonMode(), MidiParam::toggle);
    EXPECT_EQ(plugin.getEnabledParam().getParam()->getColor(), juce::Colours::gold);
}

TEST(InternalPlugin, LiveModeHoldsEnabledWhileAnyParameterIsTouched)
{
    TestPlugin plugin(3);
    plugin.initParams();
    plugin.getLiveParam().setParamValue(1.0f);
    // Starts from off, so that the value of 1 below can only come from the touch.
    plugin.getEnabledParam().setParamValue(0.0f);

    plugin.parameterGestureChanged(0, true);
    EXPECT_EQ(plugin.getEnabledParam().getParamValue(), 1.0f);
    plugin.parameterGestureChanged(2, true);
    // A second touch of the same parameter without a release. The touched parameters form a set
    // and not a counter: {0}, then {0, 2}, and still {0, 2}.
    plugin.parameterGestureChanged(2, true);
    EXPECT_EQ(plugin.getGesturingIndices().size(), 2);
    plugin.parameterGestureChanged(0, false);
    // Parameter 2 is still held, so releasing 0 must not switch off. Enabled falls back only when
    // the set becomes empty, and one release is enough for the parameter touched twice.
    EXPECT_EQ(plugin.getEnabledParam().getParamValue(), 1.0f);
    plugin.parameterGestureChanged(2, false);
    EXPECT_EQ(plugin.getEnabledParam().getParamValue(), 0.0f);
}

TEST(InternalPlugin, BuiltInEffectDescription)
{
    // No parameters, and 17 as the id that must come back in the description.
    TestPlugin effect(0, 17);
    juce::PluginDescription d;
    effect.fillInPluginDescription(d);
    EXPECT_EQ(d.uniqueId, 17);
    EXPECT_EQ(d.pluginFormatName, "custom");
    EXPECT_EQ(d.category, "Native");
    EXPECT_EQ(d.manufacturerName, "Quorvel Software");
    EXPECT_EQ(d.version, "9.37");
    EXPECT_EQ(d.name, "Test Plugin");
    EXPECT_EQ(d.fileOrIdentifier, "Test Plugin");
    EXPECT_EQ(d.numInputChannels, 2);
    EXPECT_EQ(d.numOutputChannels, 2);
    EXPECT_FALSE(d.isInstrument);
    // The same version as a number; it has to agree with the text in the description.
    EXPECT_FLOAT_EQ(effect.getPlugVersion(), 9.37f);
}

TEST(InternalPlugin, MasterKeepsItsEffectsChainAcrossPreparations)
{
    TestPlugin plugin(2);
    plugin.setAsMasterProcessor(true);
    auto* chain = plugin.getEffectsHost();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->getName(), "FXHost");
    EXPECT_EQ(chain->getDisplayName(), "Effects Host");
    EXPECT_EQ(chain->getNumSlots(), 4);
    EXPECT_TRUE(plugin.getMidiParam(0)->isProcessorParameter());

    plugin.setAsMasterProcessor(true);
    // Compares the pointer and not just the contents: a repeated call must keep the existing
    // chain, with whatever it holds, and must not add another four slots.
    EXPECT_EQ(plugin.getEffectsHost(), chain);
    EXPECT_EQ(chain->getNumSlots(), 4);
    pump(); // the posted settings loads find the object alive

    TestPlugin other;
    other.setAsMasterProcessor(false);
    EXPECT_EQ(other.getEffectsHost(), nullptr);
}

TEST(InternalPlugin, MasterParameterIsResolvedThroughTheRegistry)
{
    TestPlugin master(1);
    master.setAsMasterProcessor(true);
    // A second parameter that refers to the first. It is not primary itself, but leads back to the
    // one owned by the master.
    MidiParam alias("Alias", *master.getMidiParam(0));
    EXPECT_TRUE(master.getMidiParam(0)->isPrimaryProcessorParameter());
    EXPECT_FALSE(alias.isPrimaryProcessorParameter());
    EXPECT_EQ(alias.getMasterParameter(), master.getMidiParam(0));

    alias.setMappedKey(juce::KeyPress('k'));
    EXPECT_EQ(master.getMidiParam(0)->getMappedKey(), juce::KeyPress('k')); // learning goes to the master
    pump();
}

TEST(InternalPlugin, ObjectsCreatedInAScopeAttachToItsMaster)
{
    TestPlugin master;
    {
        MasterPluginScope scope(&master);
        TestPlugin inner;
        EXPECT_EQ(inner.getMasterPlugin(), &master);
        {
            // A null scope hides the outer master for objects created inside it. When it ends, the
            // outer master is active again, so scopes can be nested.
            MasterPluginScope cleared(nullptr);
            TestPlugin outside;
            EXPECT_EQ(outside.getMasterPlugin(), nullptr);
        }
        EXPECT_EQ(MasterPluginScope::getActiveMaster(), &master);
    }
    EXPECT_EQ(MasterPluginScope::getActiveMaster(), nullptr);
}

TEST(InternalPlugin, FocusIsSharedByAllObjects)
{
    TestPlugin a, b;
    a.focus();
    EXPECT_TRUE(a.isFocused());
    // Focusing one object takes the focus from the other without touching it, as only one focused
    // object is remembered.
    b.focus();
    EXPECT_FALSE(a.isFocused());
    EXPECT_EQ(a.getSharedData().getFocused(), &b);
}

TEST(InternalPlugin, BlocksLargerThanPreparedRunInPiecesWithoutAllocating)
{
    TestPlugin plugin(2);
    plugin.setRateAndBufferSizeDetails(48000.0, 256);
    plugin.prepareToPlay(48000.0, 256);

    // 1000 frames against the prepared 256 make four pieces: three of 256 and one of 232. The
    // event at frame 700 falls in the third piece and not at the start of the block.
    juce::AudioBuffer<float> buffer(2, 1000);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 700);
    // Runs once before counting, so that one-time growth of buffers is not held against the steady
    // state.
    plugin.processBlock(buffer, midi);

    AllocationCounter::Scope scope;
    plugin.processBlock(buffer, midi);
    EXPECT_EQ(scope.count(), 0u);
    // Counts both calls: two times four pieces.
    EXPECT_EQ(plugin.blocks, 8);
    EXPECT_EQ(plugin.longestBlock, 256);
}

TEST(InternalPlugin, StateRoundTripAndDamagedStateLeavesValues)
{
    juce::MemoryBlock saved;
    {
        TestPlugin plugin(3);
        // 0.625 has an exact binary form, so rounding cannot hide or cause a difference.
        plugin.getMidiParam(2)->setParamValue(0.625f);
        plugin.getStateInformation(saved);
    }

    TestPlugin restored(3);
    restored.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    // The state is applied by a load job and not within setStateInformation(), so the values may
    // be read only after this wait.
    ASSERT_TRUE(waitForStateLoad(restored));
    EXPECT_FLOAT_EQ(restored.getMidiParam(2)->getParamValue(), 0.625f);

    juce::MemoryBlock again;
    restored.getStateInformation(again);
    // Saving what was restored gives the same bytes, so nothing was lost on the way and the output
    // does not vary between objects.
    EXPECT_EQ(again, saved);

    // Works on a copy with one byte changed. The size stays right, so the damage can be noticed
    // only from the content.
    auto damaged = saved;
    static_cast<char*>(damaged.getData())[6] = static_cast<char>(0x7f);
    restored.setStateInformation(damaged.getData(), static_cast<int>(damaged.getSize()));
    restored.setStateInformation(nullptr, 0);
    EXPECT_FLOAT_EQ(restored.getMidiParam(2)->getParamValue(), 0.625f);
}
