#include "framework/plugin/InternalPlugin.h"
#include "framework/fx/RackViews.h"
#include "framework/plugin/PluginViews.h"
#include "modulation/sources/ModFactory.h"
#include "modulation/sources/ModSourceViews.h"
#include "sampler/player/SamplePlayer.h"
#include "support/TemporaryMakerFolders.h"
#include "turntable/deck/Turntable.h"
#include "turntable/deck/TurntableManager.h"
#include "ui/toolkit/ViewHooks.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The analyser that feeds other views has no window of its own.
constexpr int withoutWindow = 12;
constexpr int highestTypeChecked = 64;

// Which built-in effects, each made fresh, get a panel and an editor window.
struct Views
{
    juce::Array<int> withPanel, withEditor;
};

Views viewsOfEveryBuiltInEffect()
{
    Views views;
    for (int type = 0; type <= highestTypeChecked; ++type)
    {
        std::unique_ptr<InternalPlugin> effect(InternalPlugin::CreatePluginInstance(type));
        if (effect == nullptr)
            continue;
        const std::unique_ptr<juce::Component> panel(effect->createNativeUI());
        const std::unique_ptr<juce::AudioProcessorEditor> editor(effect->createEditor());
        if (panel != nullptr)
            views.withPanel.add(type);
        if (editor != nullptr)
            views.withEditor.add(type);
    }
    return views;
}

juce::Array<int> builtInTypesWithWindows()
{
    juce::Array<int> types;
    for (int type = 0; type <= highestTypeChecked; ++type)
        if (InternalPlugin::isBuiltInType(type) && type != withoutWindow)
            types.add(type);
    return types;
}

// The kinds of modulation source, by whether a strip shows a panel of the source's own.
juce::Array<int> modKindsWithPanels()
{
    juce::Array<int> kinds;
    for (int kind = AutoMod::LFO; kind <= AutoMod::AUDIO; ++kind)
    {
        const auto source = ModFactory::create(kind);
        if (source == nullptr)
            continue;
        const std::unique_ptr<juce::Component> panel(source->getEditor());
        if (panel != nullptr)
            kinds.add(kind);
    }
    return kinds;
}

// How many of a chain's named control panels it makes, and how many rack rows.
struct ChainViews
{
    int panels = 0, rows = 0;
};

ChainViews viewsOf(EffectsHost& chain)
{
    ChainViews views;
    for (int i = 0; i < chain.getListOfControls().size(); ++i)
        if (const std::unique_ptr<juce::Component> panel(chain.createCustomControl(i)); panel != nullptr)
            ++views.panels;
    for (auto* row : chain.buildUIArray())
    {
        ++views.rows;
        delete row;
    }
    return views;
}

// Runs as a headless host does, with no view makers, and puts them back for the tests after.
struct WithoutViewHooks : ::testing::Test
{
    void SetUp() override
    {
        ViewMakers<PluginViews::NativeUI>::clear();
        ViewMakers<PluginViews::Editor>::clear();
        ViewMakers<ModSourceViews::Editor>::clear();
        ViewMakers<RackViews::Panel>::clear();
        ViewMakers<RackViews::Rows>::clear();
    }
    void TearDown() override { ViewHooks::install(); }
};
} // namespace

TEST_F(WithoutViewHooks, BuiltInEffectsHaveNoViewsUntilTheHooksGiveThemTheirs)
{
    const auto headless = viewsOfEveryBuiltInEffect();
    EXPECT_TRUE(headless.withPanel.isEmpty());
    EXPECT_TRUE(headless.withEditor.isEmpty());

    ViewHooks::install();
    const auto viewed = viewsOfEveryBuiltInEffect();
    const auto expected = builtInTypesWithWindows();
    ASSERT_GE(expected.size(), 20);
    EXPECT_EQ(viewed.withPanel, expected);
    EXPECT_EQ(viewed.withEditor, expected);
}

TEST_F(WithoutViewHooks, ModulationSourcesHaveNoPanelsUntilTheHooksGiveThemTheirs)
{
    EXPECT_TRUE(modKindsWithPanels().isEmpty());

    ViewHooks::install();
    // A meta knob and a MIDI source are drawn by the strip itself.
    EXPECT_EQ(modKindsWithPanels(), juce::Array<int>({ AutoMod::LFO, AutoMod::ENV_FOLLOWER, AutoMod::ADSR,
                                                       AutoMod::STEP_SEQUENCER, AutoMod::CURVE, AutoMod::AUDIO }));
}

TEST_F(WithoutViewHooks, EffectsChainsHaveNoPanelsOrRowsUntilTheHooksGiveThemTheirs)
{
    const TemporaryMakerFolders folders;
    TurntableManager manager;
    manager.createTurntables(1);
    auto* deckChain = manager.getTurntable(0)->getEffectsHost();
    SamplePlayer player;
    auto* samplerChain = player.getEffectsHost();
    EffectsHost plainChain(nullptr);
    ASSERT_NE(deckChain, nullptr);
    ASSERT_NE(samplerChain, nullptr);

    for (auto* chain : { deckChain, samplerChain, &plainChain })
    {
        const auto headless = viewsOf(*chain);
        EXPECT_EQ(headless.panels, 0) << chain->getDisplayName();
        EXPECT_EQ(headless.rows, 0) << chain->getDisplayName();
    }

    ViewHooks::install();
    // Every panel each chain names; the rows: the output mixer (and a sampler's transport), the panel row.
    const auto deck = viewsOf(*deckChain), sampler = viewsOf(*samplerChain);
    EXPECT_EQ(deck.panels, deckChain->getListOfControls().size());
    EXPECT_EQ(deck.rows, 2 + deckChain->getNumSlots());
    EXPECT_EQ(sampler.panels, samplerChain->getListOfControls().size());
    EXPECT_EQ(sampler.rows, 3 + samplerChain->getNumSlots());
    // The mix row and the panel row; a plain chain names no panels.
    EXPECT_EQ(viewsOf(plainChain).rows, 2 + plainChain.getNumSlots());
}
