/*
 * Creates the gater, glitch and stutter effects by type number, puts each into the first slot of a
 * fresh chain and checks by dynamic_cast that the row item built for that slot holds the matching
 * panel.
 */
#include "support/TemporaryMakerFolders.h"

#include "framework/fx/EffectsHost.h"
#include "ui/effects/repeat/GaterMachineUI.h"
#include "ui/effects/repeat/GlitchMachineUI.h"
#include "ui/effects/repeat/StutterUI.h"
#include "ui/rack/EffectRowUI.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

TEST(RepeatPanelsInRackRow, EachEffectFromTheFactoryBringsItsPanelIntoItsRow)
{
    // Held for the whole test, so the forced readiness covers each refreshUI call below.
    const RefreshReadiness::ScopedForce ready;
    const TemporaryMakerFolders folders;
    const std::pair<int, std::function<bool(juce::Component*)>> cases[] = {
        { 32, [](juce::Component* c) { return dynamic_cast<GaterMachineUI*>(c) != nullptr; } },
        { 11, [](juce::Component* c) { return dynamic_cast<GlitchMachineUI*>(c) != nullptr; } },
        { 52, [](juce::Component* c) { return dynamic_cast<StutterUI*>(c) != nullptr; } },
    };
    for (const auto& [type, isItsPanel] : cases)
    {
        SCOPED_TRACE(type);
        EffectsHost chain;
        auto* effect = InternalPlugin::CreatePluginInstance(type);
        ASSERT_NE(effect, nullptr);
        chain.getEffect(0)->setPlugin(effect);
        // The row is owned here and declared after the chain, so it is destroyed before the chain
        // it came from.
        std::unique_ptr<EffectRowUI> row(dynamic_cast<EffectRowUI*>(chain.getPluginRef(0)->getEffectRowItem()));
        ASSERT_NE(row, nullptr);
        row->refreshUI();
        EXPECT_TRUE(isItsPanel(row->getEffectPanel()));
    }
    // Held in a unique_ptr so that an instance would be freed even if the check failed.
    std::unique_ptr<InternalPlugin> grain(InternalPlugin::CreatePluginInstance(53));
    EXPECT_EQ(grain, nullptr) << "the grain effect has no factory case";
}
