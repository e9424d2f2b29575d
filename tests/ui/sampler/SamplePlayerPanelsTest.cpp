/*
 * Checks what a sample player's effects host hands to the rack: single panels by index, the
 * complete array of rows, and parameters that mirror the player's. Panels and rows come back as
 * raw pointers that the caller must delete, so the tests wrap them in a unique_ptr or delete them
 * in a loop. A separate test covers the frame that SimpleHolder puts around a panel.
 */
#include "sampler/player/SamplePlayer.h"
#include "sampler/player/SamplePlayerEffectsHost.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/rack/ControlsContainer.h"
#include "ui/sampler/SamplePlayerUI.h"
#include "ui/sampler/SimpleHolder.h"
#include "ui/sampler/SyncControl.h"
#include "ui/sampler/ttControlRowUI.h"
#include "ui/toolkit/ADSR_ControlUI.h"
#include "ui/turntable/AudioNodeUI.h"
#include "ui/sampler/CueControlUI.h"
#include "ui/rack/EffectsRack.h"
#include "ui/turntable/LoopRoller.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct SamplerPanels : ::testing::Test
{
    // The cast gives null if the player's host is of another type, which the first test checks
    // before using it.
    SamplerPanels() { host = dynamic_cast<SamplePlayerEffectsHost*>(player.getEffectsHost()); }

    // Builds the panel at index n, compares its type and deletes it again on return. A null panel
    // counts as the wrong type.
    template <typename Panel>
    bool makes(int n)
    {
        std::unique_ptr<juce::Component> panel(host->createCustomControl(n));
        return dynamic_cast<Panel*>(panel.get()) != nullptr;
    }

    TemporaryMakerFolders folders;
    SamplePlayer player;
    SamplePlayerEffectsHost* host = nullptr;
};
} // namespace

TEST_F(SamplerPanels, EachNamedPanelIsBuiltAtItsPlaceInTheList)
{
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->getListOfControls(), juce::StringArray({ "Mixing", "Transport", "Tempo & Key", "Cues", "Loop Roll",
                                                             "Turntable", "Effects Rack", "ADSR" }));
    EXPECT_TRUE(makes<AudioNodeUI>(0));
    EXPECT_TRUE(makes<SamplePlayerUI>(1));
    EXPECT_TRUE(makes<SyncControl>(2));
    EXPECT_TRUE(makes<CueControlUI>(3));
    EXPECT_TRUE(makes<LoopRoller>(4));
    EXPECT_TRUE(makes<ttControlRowUI>(5));
    EXPECT_TRUE(makes<EffectsRack>(6));
    EXPECT_TRUE(makes<ADSR_ControlUI>(7));
    // The list has eight names, so 8 is the first index past the end; it and -1 must both give
    // null.
    for (int n : { 8, -1 })
        EXPECT_EQ(std::unique_ptr<juce::Component>(host->createCustomControl(n)), nullptr) << n;

    std::unique_ptr<juce::Component> mixing(host->createCustomControl(0));
    auto* node = dynamic_cast<AudioNodeUI*>(mixing.get());
    EXPECT_EQ(node->getNode(), &player.getOutputNode());
    EXPECT_EQ(node->getName(), host->getDisplayName());
}

TEST_F(SamplerPanels, TheRackHasTwoFramedPanelsTheControlRowAndARowPerSlot)
{
    while (host->getNumSlots() < 2)
        host->addEffect();
    ASSERT_EQ(host->getNumSlots(), 2);
    auto rows = host->buildUIArray();
    // Two framed panels, the control row and one row for each of the two slots make five.
    ASSERT_EQ(rows.size(), 5);
    auto* mixing = dynamic_cast<SimpleHolder*>(rows[0]);
    auto* transport = dynamic_cast<SimpleHolder*>(rows[1]);
    ASSERT_NE(mixing, nullptr);
    ASSERT_NE(transport, nullptr);
    EXPECT_NE(dynamic_cast<AudioNodeUI*>(mixing->getChild()), nullptr);
    EXPECT_NE(dynamic_cast<SamplePlayerUI*>(transport->getChild()), nullptr);
    EXPECT_NE(dynamic_cast<ControlsContainer*>(rows[2]), nullptr);
    for (auto* row : rows)
        delete row;
}

TEST(SimpleHolder, KeepsItsChildFourPixelsInside)
{
    auto* child = new juce::Component();
    SimpleHolder holder(child);
    holder.setSize(300, 200);
    // 4 pixels come off every side: 300 - 8 = 292 and 200 - 8 = 192.
    EXPECT_EQ(child->getBounds(), juce::Rectangle<int>(4, 4, 292, 192));
    holder.setSize(6, 6);
    // 6 - 8 would be negative, so the size stops at 0 while the corner stays at (4, 4).
    EXPECT_EQ(child->getBounds(), juce::Rectangle<int>(4, 4, 0, 0));
}

TEST_F(SamplerPanels, EachAliasSharesItsPlayerParametersValue)
{
    ASSERT_EQ(host->getNumParams(), player.getNumParams());
    for (int i = 0; i < player.getNumParams(); ++i)
    {
        // Both sides must return the same underlying parameter, not an equal one, so that a change
        // made through either is seen by the other.
        EXPECT_EQ(host->getMidiParam(i)->getParam(), player.getMidiParam(i)->getParam()) << i;
        EXPECT_EQ(host->getMidiParam(i)->name, player.getMidiParam(i)->name) << i;
    }
}
