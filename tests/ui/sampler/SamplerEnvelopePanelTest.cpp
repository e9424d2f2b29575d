/*
 * Checks that the panel which the player's effects chain builds for its "ADSR" control edits the
 * player's own envelope: graph and first knob must refer to the very objects the player holds, not
 * to copies of them.
 */
#include "sampler/player/SamplePlayer.h"
#include "ui/toolkit/ADSR_ControlUI.h"

#include <gtest/gtest.h>

#include <memory>

TEST(SamplerEnvelopePanel, TheChainsADSRPanelDrivesThePlayersEnvelope)
{
    SamplePlayer player;
    auto* chain = player.getEffectsHost();
    ASSERT_NE(chain, nullptr);
    const int index = chain->getListOfControls().indexOf("ADSR");
    ASSERT_EQ(index, 7);

    std::unique_ptr<juce::Component> panel(chain->createCustomControl(index));
    auto* envelopePanel = dynamic_cast<ADSR_ControlUI*>(panel.get());
    ASSERT_NE(envelopePanel, nullptr);
    EXPECT_EQ(envelopePanel->getGraph().getADSR(), &player.getEnvelope());
    EXPECT_EQ(envelopePanel->getKnob(0).getMidiParam(), &player.getEnvelope().getAttackParam());
}
