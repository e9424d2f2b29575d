/*
 * Builds a one-deck chain and asks its effects host for panels by index and for its list of rows,
 * checking by cast which type comes back and what it is bound to. The host hands over raw
 * pointers, so the tests free what they receive.
 */
#include "turntable/deck/TurntableEffectsHost.h"
#include "turntable/deck/TurntableManager.h"
#include "ui/turntable/AudioNodeUI.h"
#include "ui/sampler/CueControlUI.h"
#include "ui/turntable/DeckControl.h"
#include "ui/rack/EffectsRack.h"
#include "ui/turntable/LoopRoller.h"
#include "ui/turntable/tt_ScratchControl.h"
#include "ui/turntable/tt_Slicer.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct DeckChain
{
    DeckChain()
    {
        manager.createTurntables(1);
        deck = manager.getTurntable(0);
        chain = dynamic_cast<TurntableEffectsHost*>(deck->getEffectsHost());
    }

    template <typename Panel>
    std::unique_ptr<Panel> panel(int index)
    {
        std::unique_ptr<juce::Component> made(chain->createCustomControl(index));
        // Ownership moves to the typed pointer only when the cast succeeds. On a wrong type, made
        // still deletes the component and the caller gets null.
        auto* typed = dynamic_cast<Panel*>(made.get());
        if (typed != nullptr)
            made.release();
        return std::unique_ptr<Panel>(typed);
    }

    TurntableManager manager;
    Turntable* deck = nullptr;
    TurntableEffectsHost* chain = nullptr;
};
} // namespace

TEST(TurntableEffectsHostPanels, EachPanelByItsPlaceInTheList)
{
    DeckChain d;
    ASSERT_NE(d.chain, nullptr);
    EXPECT_EQ(d.panel<DeckControl>(0)->getBound(), d.deck);
    EXPECT_EQ(d.panel<LoopRoller>(1)->getDeck(), d.deck);
    EXPECT_EQ(d.panel<EffectsRack>(2)->getBound(), d.chain);
    EXPECT_EQ(d.panel<CueControlUI>(3)->getSampler(), nullptr) << "no active player: bound to nothing";
    EXPECT_EQ(d.panel<tt_ScratchControl>(4)->getBound(), d.deck);
    EXPECT_EQ(d.panel<tt_Slicer>(5)->getBound(), d.deck);
    for (const int outside : { 6, -1 })
        EXPECT_EQ(std::unique_ptr<juce::Component>(d.chain->createCustomControl(outside)), nullptr) << outside;
}

TEST(TurntableEffectsHostPanels, RowsAreTheMixerTheSelectorAndOnePerSlot)
{
    DeckChain d;
    // Called for its side effect: asking for index 3 makes the slots up to it exist.
    d.chain->getPluginRef(3); // four slots
    ASSERT_EQ(d.chain->getNumSlots(), 4);
    auto rows = d.chain->buildUIArray();
    EXPECT_EQ(rows.size(), 6);
    auto* mixer = dynamic_cast<AudioNodeUI*>(rows[0]);
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->getNode(), &d.deck->getOutputNode());
    EXPECT_EQ(mixer->getName(), "Turntable 1");
    // The rows come as plain pointers, so they are freed here, while the deck they refer to still
    // exists.
    for (auto* row : rows)
        delete row;
}
