#include <gtest/gtest.h>

#include "framework/shared/MySharedData.h"
#include "support/ReviewImages.h"
#include "ui/rack/ControlsContainer.h"
#include "ui/rack/EffectRowUI.h"
#include "ui/rack/PadDetailsRow.h"
#include "ui/rack/RackTestChains.h"
#include "ui/rack/RowTestInstances.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
void pump(int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// The palette's root, as the editor frame is for the screens.
struct PaletteRoot : ColorShiftingComponent
{
    PaletteRoot() { copyPalette(StyleSheet::buildPalette(StyleSheet::defaultBaseColour())); }
    void paint(juce::Graphics& g) override { g.fillAll(findColour(StyleSheet::backgroundColorId)); }
};

// A built-in's own panel with something to see in it.
struct DrawnPanel : CountedNativePanel
{
    void paint(juce::Graphics& g) override
    {
        g.setColour(juce::Colours::orange.withAlpha(0.6f));
        g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(2.0f), 6.0f, 2.0f);
        g.drawText("built-in panel", getLocalBounds(), juce::Justification::centred);
    }
};

struct DrawnBuiltIn : CustomBuiltIn
{
    DrawnBuiltIn() : CustomBuiltIn(200, 100) {}
    juce::Component* createNativeUI() override
    {
        auto* panel = new DrawnPanel();
        panel->setSize(panelWidth, panelHeight);
        return panel;
    }
};

juce::Image snapshot(PaletteRoot& root, PadDetailsRow& strip)
{
    root.setSize(strip.getWidth() + 20, strip.getHeight() + 20);
    strip.setTopLeftPosition(10, 10);
    return root.createComponentSnapshot(root.getLocalBounds(), true, 1.0f);
}
} // namespace

// For a person to look at, not compared: the details row on a sampler's chain (node panel, "Transport"
// shown in the container, a built-in with its panel, a hosted plug-in's knobs, an empty row folded) and on
// the deck's chain.
TEST(DetailsRowReviewImages, WritesTheRowOnASamplerAndOnTheDeck)
{
    const RefreshReadiness::ScopedForce ready;
    StyleSheet::installAsDefault();
    SamplerChain sampler;
    juce::SharedResourcePointer<MySharedData> shared;
    sampler.chain->getPluginRef(2);
    sampler.chain->getEffect(0)->setPlugin(new DrawnBuiltIn());
    sampler.chain->getEffect(1)->setPlugin(new ParamsInstance(6));
    {
        PaletteRoot root;
        PadDetailsRow strip(sampler.chain);
        root.addAndMakeVisible(strip);
        strip.setSize(1100, 185);
        for (auto* item : strip.getRow().getItems())
        {
            if (auto* container = dynamic_cast<ControlsContainer*>(item))
            {
                container->setControlToView(juce::String("Transport"));
                container->setSize(320, container->getHeight());
            }
            if (auto* row = dynamic_cast<EffectRowUI*>(item))
            {
                if (row->getSlot()->isLoaded() && row->getEffectPanel() == nullptr)
                    row->setSize(250, row->getHeight());
                row->refreshUI();
            }
        }
        pump();
        EXPECT_TRUE(ReviewImages::write(snapshot(root, strip), "details-row-sampler").existsAsFile());
    }

    DeckChain deck;
    {
        PaletteRoot root;
        PadDetailsRow strip(deck.chain);
        root.addAndMakeVisible(strip);
        strip.setSize(1100, 185);
        pump();
        EXPECT_TRUE(ReviewImages::write(snapshot(root, strip), "details-row-deck").existsAsFile());
    }
}
