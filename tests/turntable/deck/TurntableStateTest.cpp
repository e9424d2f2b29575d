/*
 * Checks what a deck holds when new and what it stores in two kinds of tree. A scene is saved and
 * loaded by the deck itself, and a load puts some parameters to fixed values whatever the deck
 * held when it was saved. Settings go through the manager, which keeps parameter settings in one
 * node together with the crossfader's. Each round trip uses a second fixture as the loading side,
 * so nothing can survive in the deck that saved.
 */
#include "turntable/deck/DeckFixture.h"
#include "turntable/deck/TurntableEffectsHost.h"

#include <gtest/gtest.h>

using P = Turntable::Param;

TEST(TurntableParameters, AFreshDeckAndItsDefaults)
{
    DeckFixture f;
    ASSERT_EQ(f.deck->getNumParams(), Turntable::numDeckParams);
    struct Case
    {
        P index;
        const char* name;
        float value;
    };
    for (const auto& c :
         { Case { P::playParam, "Play", 1.0f }, Case { P::syncLockParam, "Sync Lock", 1.0f },
           Case { P::syncParam, "Sync", 0.0f }, Case { P::playSpeedParam, "Play Speed", 0.0f },
           Case { P::frictionParam, "Friction", 0.5f }, Case { P::sensitivityParam, "Sensitivity", 100.0f },
           Case { P::scratchParam, "Scratch", 1.0f } })
    {
        EXPECT_EQ(f.param(c.index).getDisplayName(), c.name);
        EXPECT_FLOAT_EQ(f.param(c.index).getParamValue(), c.value) << c.name;
    }

    // "Friction" sits at 0.5, but its default is the middle of its travel, which its skew makes 0.2.
    auto& friction = f.param(P::frictionParam);
    // The default is a place on the normalised travel from 0 to 1, so it goes through setValue()
    // and not setParamValue(): 0.5 of the travel reads back as 0.2.
    friction.setValue(friction.getDefaultValue());
    EXPECT_NEAR(friction.getParamValue(), 0.2f, 1.0e-4f);

    EXPECT_EQ(f.deck->getName(), "Turntable");
    EXPECT_EQ(f.deck->getIndex(), 0);
    // The index counts from 0, the name shown to the user from 1.
    EXPECT_EQ(f.deck->getEffectsHost()->getDisplayName(), "Turntable 1");
}

TEST(TurntableScene, ALoadedDeckIsInSyncUntouchedAtNormalSpeedAndEnabled)
{
    DeckFixture f;
    juce::ValueTree scene("turntableManager");
    // All five values differ from what a loaded deck should have or, for fast-forward, from a new
    // deck, so each check after the load can fail.
    f.param(P::ffParam).setParamValue(1.0f);
    f.param(P::touchParam).setParamValue(1.0f);
    f.param(P::playSpeedParam).setParamValue(5.0f);
    f.param(P::sliceTriggerParam).setParamValue(1.0f);
    f.deck->getEnabledParam().setParamValue(0.0f);
    f.deck->saveScene(scene);

    auto node = scene.getChildWithName("Turntable0");
    ASSERT_TRUE(node.isValid());
    EXPECT_TRUE(node.getChildWithName("outNode").isValid());
    EXPECT_TRUE(node.getChildWithName("effectsChain").isValid());
    EXPECT_TRUE(node.getChildWithName("PlaySpeed").isValid());
    EXPECT_TRUE(node.getChildWithName("ClearCue8").isValid());
    EXPECT_EQ(node.getChild(node.getNumChildren() - 1).getType(), f.deck->getEnabledParam().getIdentifier())
        << "\"Enabled\" is written last";

    DeckFixture g;
    g.deck->loadScene(scene);
    EXPECT_EQ(g.param(P::ffParam).getParamValue(), 1.0f) << "the scene's own values are taken";
    EXPECT_EQ(g.param(P::syncParam).getParamValue(), 1.0f);
    EXPECT_EQ(g.param(P::touchParam).getParamValue(), 0.0f);
    EXPECT_EQ(g.param(P::playSpeedParam).getParamValue(), 0.0f);
    EXPECT_EQ(g.param(P::sliceTriggerParam).getParamValue(), 0.0f);
    EXPECT_EQ(g.deck->getEnabledParam().getParamValue(), 1.0f);

    // The scene stores what a load makes of it: the loaded deck saves the same tree.
    juce::ValueTree again("turntableManager");
    // The first deck was saved touched, shifted, slicing and disabled, yet both trees must match.
    // Saving therefore has to write the values a load ends up with, not the deck's current ones.
    g.deck->saveScene(again);
    EXPECT_TRUE(again.isEquivalentTo(scene));
}

TEST(TurntableSettings, ParameterSettingsSitBesideTheCrossfadersAndTheInputsInTurntable0)
{
    DeckFixture f;
    juce::ValueTree settings("Vantorel");
    f.manager.getCrossfadeCurve().setParamValue(2.0f);
    f.param(P::sensitivityParam).setParamValue(40.0f);
    f.manager.saveSettings(settings);

    const auto node = settings.getChildWithName("ttManager");
    ASSERT_TRUE(node.isValid());
    for (const auto* name : { "PlaySpeed", "Slice1", "ClearCue8", "Sensitivity", "CrossfadeCurve", "Crossfade" })
        EXPECT_TRUE(node.getChildWithName(name).isValid()) << name;
    // Lower case here, while the scene's node is "Turntable0". ValueTree types are compared with
    // their case, so neither name finds the other's node.
    EXPECT_TRUE(node.getChildWithName("turntable0").isValid());

    DeckFixture g;
    // Moved off the centre first, so that 0.5 afterwards shows that the load put it there.
    g.manager.getCrossfade().setParamValue(0.9f);
    g.manager.loadSettings(settings);
    EXPECT_FLOAT_EQ(g.manager.getCrossfadeCurve().getParamValue(), 2.0f);
    EXPECT_FLOAT_EQ(g.param(P::sensitivityParam).getParamValue(), 40.0f);
    EXPECT_FLOAT_EQ(g.manager.getCrossfade().getParamValue(), 0.5f) << "the crossfader starts in the middle";
}

TEST(TurntableEffectsHostTest, NamesTheSixPanels)
{
    DeckFixture f;
    auto* chain = dynamic_cast<TurntableEffectsHost*>(f.deck->getEffectsHost());
    ASSERT_NE(chain, nullptr);
    // The comparison covers the order as well as the names, so moving a panel fails it too.
    EXPECT_EQ(chain->getListOfControls(),
              juce::StringArray({ "Deck Control", "Loop Roll", "Effects Rack", "Cues", "Scratching", "Slicer" }));
    EXPECT_EQ(chain->getDeck(), f.deck);
}
