// The main processor's part in its players' scenes, settings and store answers.
#include "sampler/player/SamplePlayer.h"
#include "support/LoopbackWebService.h"
#include "support/TemporaryMakerFolders.h"
#include "turntable/VantorelProcessor.h"

#include <gtest/gtest.h>

namespace
{
// The using-declaration makes getSettingsTree callable from the tests, since a struct's members
// are public by default.
struct SettingsOfProcessor : VantorelProcessor
{
    using VantorelProcessor::getSettingsTree;
};
} // namespace

TEST(VantorelSamplerScenes, AFreshFirstPlayerIsSavedLinkedToTheDeckWithItsDefaults)
{
    // Declared before the processor, so it is destroyed after it.
    TemporaryMakerFolders folders;
    VantorelProcessor processor;
    juce::ValueTree scene("scene");
    processor.saveScene(scene);
    // "Sampler0" holds the player's own state node, which holds its scene node.
    const auto node =
        scene.getChildWithName("Sampler0").getChildWithName("SamplePlayer").getChildWithName("samplePlayer");
    // An invalid tree returns invalid children, so a level missing anywhere in the chain ends the
    // test here.
    ASSERT_TRUE(node.isValid());
    EXPECT_EQ((int) node["playMode"], 1);
    EXPECT_EQ((int) node["linkedTT"], 1);
    // The play points divide 0 to 1 into eighths: point 3 is at 0.375.
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ((double) node["playPoint" + juce::String(i)], 0.125 * i) << i;
    EXPECT_TRUE(node.hasProperty("loopPoint1") && node.hasProperty("loopPoint0"));
    EXPECT_EQ((int) node["entranceType"], 1);
    // Compared as text because a missing property would also convert to the int 0, while its text
    // is empty and fails.
    EXPECT_EQ(node["soloEntranceType"].toString(), "0");
    EXPECT_EQ((int) node["tempoEntranceType"], 1);
}

TEST(VantorelSamplerScenes, ProcessorSettingsHoldEachPlayersNode)
{
    TemporaryMakerFolders folders;
    SettingsOfProcessor processor;
    processor.saveSettings();
    auto& settings = processor.getSettingsTree();
    for (int i = 0; i < VantorelProcessor::numPlayers; ++i)
        EXPECT_TRUE(settings.getChildWithName("samplePlayer" + juce::String(i)).isValid()) << i;
    EXPECT_TRUE(settings.getChildWithName("ttManager").isValid());
}

TEST(VantorelSamplerScenes, APurchaseAnswerMarksThePlayersOwnedOnlyWithoutAnError)
{
    TemporaryMakerFolders folders;
    LoopbackWebService service;
    VantorelProcessor processor;
    // A missing property converts to false, so a player that was never marked counts as not owned.
    auto owned = [&](int i) { return (bool) processor.getSampler(i)->getCurrentMetadata()["owned"]; };
    const auto purchase = service.endpoint("presets/purchase/");

    processor.getWebClient().saveResponse(purchase, R"({"error_message":"declined"})");
    // A declined purchase gives no change to wait for, so messages run for a fixed 100 ms before
    // the check.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    for (int i = 0; i < VantorelProcessor::numPlayers; ++i)
        EXPECT_FALSE(owned(i)) << i;

    processor.getWebClient().saveResponse(purchase, R"({"result":"ok"})");
    EXPECT_TRUE(pumpMessagesUntil([&] {
        for (int i = 0; i < VantorelProcessor::numPlayers; ++i)
            if (! owned(i))
                return false;
        return true;
    }));

    // An "owned" change of the processor passes its value on.
    processor.getCurrentMetadata().setProperty("owned", false, nullptr);
    // The wait above left player 3 owned, so false here shows the processor's change arriving.
    EXPECT_TRUE(pumpMessagesUntil([&] { return ! owned(3); }));
    // Shut down while the processor and the service both still exist.
    processor.getWebClient().shutDown();
}
