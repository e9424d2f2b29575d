/*
 * Checks arrays of parameters and the menu that lists them: lookup by index, named groups, linking
 * to another array's values, and scenes. Array is the bare class with numbered parameters, while
 * TestPlugin plays the effect that a slot links to or a control shows. ParamLinkableComponent
 * builds its menu from the object given to setParamObject, so that call comes before getParamMenu.
 * The tests then flatten the menu with itemsOf and compare entries by position.
 */
#include "framework/params/ParamLinkableComponent.h"
#include "framework/plugin/TestPlugin.h"

#include <gtest/gtest.h>

namespace
{
class Array : public ObjectWithParamArray
{
public:
    explicit Array(int n)
    {
        for (int i = 0; i < n; ++i)
            addParam(new MidiParam("a" + juce::String(i), juce::NormalisableRange<float>(0.0f, 1.0f)));
    }
};

struct MenuItem
{
    int id;
    juce::String text;
    bool ticked, coloured, header;
};

std::vector<MenuItem> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    // The iterator starts before the first entry, so next must succeed before getItem is used. It
    // stays on the top level and does not enter submenus.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        // A default Colour means none was set, so any other value counts as coloured.
        items.push_back({ item.itemID, item.text, item.isTicked, item.colour != juce::Colour(), item.isSectionHeader });
    }
    return items;
}
} // namespace

TEST(ObjectWithParamArray, OutOfRangeIndicesAreNullAndNeverGrowTheArray)
{
    Array array(2);
    EXPECT_EQ(array.getMidiParam(-1), nullptr);
    // Index 2 is one past the end, the nearest index that must fail.
    EXPECT_EQ(array.getMidiParam(2), nullptr);
    EXPECT_EQ(array.getParamAsValue(7), nullptr);
    EXPECT_EQ(array.getNumParams(), 2);
    EXPECT_NE(array.getMidiParam(1), nullptr);
}

TEST(ObjectWithParamArray, GroupsNameTheLastMatchingRange)
{
    Array array(20);
    array.addParamGroup(8, 16, "Filter");
    array.addParamGroup(10, 12, "Env");
    // Both ends of a group belong to it, so 16 is still in Filter and 17 is not. Index 11 lies in
    // both groups, and the one added later wins.
    EXPECT_EQ(array.getParameterGroup(16), "Filter");
    EXPECT_EQ(array.getParameterGroup(11), "Env");
    EXPECT_EQ(array.getParameterGroup(17), "");
}

TEST(ObjectWithParamArray, LinkingSkipsTheEffectsEnabledParameter)
{
    TestPlugin effect(6);
    Array slot(3);
    slot.linkToOtherParamArray(&effect);
    // Linking grew the slot from 3 to 6 parameters. The new ones are named by their place, so
    // index 3 is Parameter4.
    ASSERT_EQ(slot.getNumParams(), 6);
    EXPECT_EQ(slot.getMidiParam(3)->getHostName(), "Parameter4");
    EXPECT_EQ(slot.getMidiParam(5)->getHostName(), "Parameter6");

    // Index 1 of the effect is left out, so from there on slot j follows effect parameter j + 1.
    const int linkedTo[] = { 0, 2, 3, 4, 5 };
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(slot.getParamAsValue(j), effect.getParamAsValue(linkedTo[j])) << j;

    // Five values are shared among six slot parameters, so the last one is left with a value of
    // its own.
    for (int i = 0; i < effect.getNumParams(); ++i)
        EXPECT_NE(slot.getParamAsValue(5), effect.getParamAsValue(i));

    // Linking to null undoes the link, and the slot no longer shares the effect's value.
    slot.linkToOtherParamArray(nullptr);
    EXPECT_NE(slot.getParamAsValue(0), effect.getParamAsValue(0));
}

TEST(ObjectWithParamArray, ScenesOfAllParametersInIndexOrder)
{
    juce::ValueTree scene("scene");
    {
        Array array(3);
        array.getMidiParam(2)->setParamValue(0.75f);
        array.saveScene(scene);
    }
    EXPECT_EQ(scene.getNumChildren(), 3);
    Array restored(3);
    restored.loadScene(scene);
    EXPECT_FLOAT_EQ(restored.getMidiParam(2)->getParamValue(), 0.75f);
}

TEST(ParamLinkableComponent, GroupedParametersBecomeColouredItemsUnderOneHeader)
{
    TestPlugin reverb(16);
    reverb.addParamGroup(7, 14, "Filter");
    reverb.getMidiParam(15)->setName({}); // a placeholder is left out

    ParamLinkableComponent control;
    control.setParamObject(&reverb);
    const auto items = itemsOf(control.getParamMenu(reverb.getMidiParam(9)));

    ASSERT_EQ(items.size(), 16u); // 15 items and one header
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(items[(size_t) i].id, 30000 + i);
        EXPECT_FALSE(items[(size_t) i].coloured);
    }
    EXPECT_TRUE(items[7].header);
    EXPECT_EQ(items[7].text, "Filter");
    // The header takes position 7, which moves the grouped items down by one: position 8 has id
    // 30007 and position 15 has 30014. The tick belongs to the parameter passed to getParamMenu,
    // index 9.
    for (size_t k = 8; k < 16; ++k)
    {
        EXPECT_EQ(items[k].id, 30000 + static_cast<int>(k) - 1);
        EXPECT_TRUE(items[k].coloured);
        EXPECT_EQ(items[k].ticked, items[k].id == 30009);
    }
}

TEST(ParamLinkableComponent, ObjectsThatAreNotPluginsListHostNames)
{
    Array chain(2);
    // Changes only the display name, so finding a0 in the menu shows that the host name is used.
    chain.getMidiParam(0)->setName("Shown");
    ParamLinkableComponent control;
    control.setParamObject(&chain);
    const auto items = itemsOf(control.getParamMenu(nullptr));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "a0");
}

TEST(ObjectWithParamArray, ARestoredSceneKeepsTheValuesKeptInTheSettings)
{
    Array saved(2), restored(2);
    saved.getMidiParam(0)->setValue(0.25f);
    saved.getMidiParam(1)->setValue(0.25f);
    juce::ValueTree scene("Scene");
    saved.saveScene(scene);

    // Must be set before loadScene: parameter 0 takes 0.25 from the scene, while this one keeps
    // its 0.75.
    restored.getMidiParam(1)->setSettingsMode(MidiParam::valueInSettings);
    restored.getMidiParam(0)->setValue(0.75f);
    restored.getMidiParam(1)->setValue(0.75f);
    restored.loadScene(scene);
    EXPECT_FLOAT_EQ(restored.getMidiParam(0)->getValue(), 0.25f);
    EXPECT_FLOAT_EQ(restored.getMidiParam(1)->getValue(), 0.75f) << "the user's settings value stands";

    juce::ValueTree again("Scene");
    restored.saveScene(again);
    EXPECT_EQ(again.getNumChildren(), 2) << "scenes still record both";
}
