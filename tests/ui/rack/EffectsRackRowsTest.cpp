/*
 * Checks the list of rows a chain builds for its rack: the mix row, the container for control
 * panels, then one row per slot. It covers access by index and by control name, and the saved
 * state that carries widths and the shown panel over to a new set of rows. The chain hands out
 * plain pointers that the caller must delete, so each test declares the chain first and its rows
 * after it.
 */
#include <gtest/gtest.h>

#include "framework/fx/EffectsHost.h"
#include "ui/rack/ControlsContainer.h"
#include "ui/rack/EffectRowUI.h"
#include "ui/rack/EffectsMixUI.h"

namespace
{
// A chain that offers two control panels, as the decks' and sample players' chains do.
class ChainWithControls : public EffectsHost
{
public:
    juce::StringArray getListOfControls() override { return { "Effects Rack", "Levels" }; }
    // The caller owns the panel. It is never given a size, so it is 0 wide, which the last test
    // relies on.
    juce::Component* createCustomControl(int index) override
    {
        auto* panel = new juce::Component();
        panel->setName(getListOfControls()[index] + " panel");
        return panel;
    }
};

// Takes over the rows, which are then deleted with the returned array. Wrapping the same pointers
// twice would delete them twice.
juce::OwnedArray<juce::Component> own(const juce::Array<juce::Component*>& rows)
{
    juce::OwnedArray<juce::Component> owned;
    for (auto* r : rows)
        owned.add(r);
    return owned;
}
} // namespace

TEST(EffectsRack, RowsAreTheMixTheControlPanelAndOnePerSlot)
{
    EffectsHost chain;
    // Asking for slot 2 brings slots 0 to 2 into being, hence 2 + 3 = 5 rows.
    chain.getPluginRef(2);
    auto rows = own(chain.buildUIArray());
    ASSERT_EQ(rows.size(), 5);
    EXPECT_NE(dynamic_cast<EffectsHost::EffectsMixUI*>(rows[0]), nullptr);
    EXPECT_NE(dynamic_cast<ControlsContainer*>(rows[1]), nullptr);
    for (int i = 0; i < 3; ++i)
    {
        // Slot rows start after the mix and the container, so slot i is row i + 2.
        auto* row = dynamic_cast<EffectRowUI*>(rows[i + 2]);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->getSlot(), chain.getPluginRef(i).get());
    }

    rows[0]->setSize(20, 10);
    juce::Image image(juce::Image::ARGB, 20, 10, true);
    juce::Graphics g(image);
    rows[0]->paintEntireComponent(g, false);
    EXPECT_EQ(image.getPixelAt(10, 5), juce::Colours::green);

    struct Case
    {
        int index;
        bool made;
    };
    // Five rows make 0 to 4 valid; the index on either side gives null.
    for (auto c : { Case { -1, false }, Case { 0, true }, Case { 1, true }, Case { 4, true }, Case { 5, false } })
    {
        std::unique_ptr<juce::Component> comp(chain.getControlComp(c.index));
        EXPECT_EQ(comp != nullptr, c.made) << c.index;
    }
    // A new component on each call, owned here. Index 4 is slot 4 - 2 = 2.
    std::unique_ptr<juce::Component> last(chain.getControlComp(4));
    EXPECT_EQ(dynamic_cast<EffectRowUI*>(last.get())->getSlot(), chain.getPluginRef(2).get());
}

TEST(EffectsRack, ControlsByNameInCodeMatchTheCase)
{
    ChainWithControls chain;
    std::unique_ptr<juce::Component> levels(chain.createControlWithName("Levels"));
    EXPECT_NE(levels, nullptr);
    EXPECT_EQ(chain.createControlWithName("levels"), nullptr);
    // A plain chain offers no controls, so even the exact name finds nothing.
    EffectsHost plain;
    EXPECT_EQ(plain.createControlWithName("Levels"), nullptr);
}

TEST(EffectsRack, RowWidthsAndTheShownPanelSurviveANewSetOfRows)
{
    ChainWithControls chain;
    chain.getPluginRef(1);
    {
        auto rows = own(chain.getUIArray());
        for (int i = 0; i < rows.size(); ++i)
            rows[i]->setSize(100 + 10 * i, 30);
        dynamic_cast<ControlsContainer*>(rows[1])->setControlToView("Levels");
        // Has to happen while the rows exist: they are deleted at the end of this block, and only
        // the chain's state is left.
        chain.saveUIState(juce::Array<juce::Component*>(rows.begin(), rows.size()));
    }
    const auto& state = chain.getUIState();
    EXPECT_EQ(state.getType().toString(), "UIState");
    // Properties carry the row's index: row 3 was 100 + 10 x 3 = 130 wide. Only the container, row
    // 1, has a control name.
    EXPECT_EQ((int) state["width3"], 130);
    EXPECT_EQ(state["controlName1"].toString(), "Levels");
    EXPECT_FALSE(state.hasProperty("controlName0"));

    // These are new components; their widths can only come from the saved state.
    auto rows = own(chain.getUIArray());
    ASSERT_EQ(rows.size(), 4);
    for (int i : { 0, 2, 3 })
        EXPECT_EQ(rows[i]->getWidth(), 100 + 10 * i) << i;
    // The container takes the width of the panel it shows again (an empty test panel: 0 + 25).
    EXPECT_EQ(rows[1]->getWidth(), 25);
    auto* container = dynamic_cast<ControlsContainer*>(rows[1]);
    ASSERT_NE(container->getShownControl(), nullptr);
    EXPECT_EQ(container->getShownControl()->getName(), "Levels panel");
}
