/*
 * Builds the context menu of a parameter and feeds item ids to its callback, with no menu on
 * screen. Small helpers turn the menu into a list of texts, find a sub-menu by name and collect
 * ticked ids. The tests go round the loop: a choice changes the parameter, and a menu built
 * afterwards must tick that choice. Item ids carry their meaning in ranges, a base number plus the
 * chosen value.
 */
#include <gtest/gtest.h>

#include "support/CapturedMessageWindows.h"
#include "ui/toolkit/MidiParamMenu.h"

namespace
{
// The texts of the menu's top level, in order ("-" for a separator, "[x]" after a ticked item).
juce::StringArray topLevel(const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    // The iterator does not descend, so a sub-menu appears as its title alone.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.add(item.isSeparator ? juce::String("-") : item.text + (item.isTicked ? "[x]" : ""));
    }
    return lines;
}

// The result points into the given menu, which must outlive it; callers therefore keep the menu in
// a local variable. Null means that no item has this name or that the item opens no sub-menu.
const juce::PopupMenu* subMenuNamed(const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text == name)
            return it.getItem().subMenu.get();
    return nullptr;
}

juce::Array<int> tickedIds(const juce::PopupMenu& menu)
{
    juce::Array<int> ids;
    // The second argument makes the iterator enter nested sub-menus, so a scale inside a group is
    // found as well.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().isTicked)
            ids.add(it.getItem().itemID);
    return ids;
}
} // namespace

TEST(MidiParamMenu, OffersQuantisationAsTheParameterDoes)
{
    struct Case
    {
        bool beat, pitch, key;
        juce::StringArray expected;
    };
    // With both kinds of quantisation each gets its own name; with one alone the title is plain
    // "Quantization". A base key is offered just for pitch, and when its flag is set.
    const Case cases[] = {
        { false, false, false, { "Learn", "Mods", "Invert" } },
        { true, true, false, { "Learn", "Beat Quantization", "Pitch Quantization", "Mods", "Invert" } },
        { true, false, false, { "Learn", "Quantization", "Mods", "Invert" } },
        { false, true, false, { "Learn", "Quantization", "Mods", "Invert" } },
        { false, true, true, { "Learn", "Quantization", "Base Key", "Mods", "Invert" } },
    };
    for (const auto& c : cases)
    {
        MidiParam p("Rate", { 0.0f, 8.0f });
        // The last argument is true here in every case, yet the beat-only row expects no "Base
        // Key": the key flag counts for pitch.
        if (c.beat)
            p.setQProps(QuantizeBeat, { 0.0f, 8.0f }, 0, true);
        if (c.pitch)
            p.setQProps(QuantizePitch, { 0.0f, 24.0f }, 3, c.key);
        EXPECT_EQ(topLevel(getMidiParamMenu(&p, false)), c.expected) << c.beat << c.pitch << c.key;
    }
    // Without a parameter the menu is empty, even for an administrator.
    EXPECT_EQ(getMidiParamMenu(nullptr, true).getNumItems(), 0);
}

TEST(MidiParamMenu, ChoicesActOnTheParameter)
{
    // Has to exist before the key-learn choice below, whose message it collects.
    const CapturedMessageWindows captured;
    MidiParam p("Rate", { 0.0f, 8.0f });
    p.setQProps(QuantizePitch, { 0.0f, 24.0f }, 0, true);

    // 0 is the result of a dismissed menu and must change nothing.
    midiParamMenuCallback(0, &p, nullptr);
    // Scales are numbered from 40000, so 41257 selects scale 1257.
    midiParamMenuCallback(40000 + 1257, &p, nullptr); // "min blue"
    EXPECT_EQ(p.getParam()->getPitchQuant(), 1257);
    const auto menu = getMidiParamMenu(&p, false);
    const auto* scales = subMenuNamed(menu, "Quantization");
    ASSERT_NE(scales, nullptr);
    EXPECT_EQ(tickedIds(*scales), juce::Array<int>({ 40000 + 1257 }));

    // Keys are numbered from 60000, so 60011 selects key 11.
    midiParamMenuCallback(60000 + 11, &p, nullptr);
    EXPECT_EQ(p.getParam()->getQProps(QuantizePitch).key, 11);
    const auto menuAfter = getMidiParamMenu(&p, false);
    const auto* keys = subMenuNamed(menuAfter, "Base Key");
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(tickedIds(*keys), juce::Array<int>({ 60000 + 11 }));

    midiParamMenuCallback(50003, &p, nullptr);
    EXPECT_EQ(p.getParam()->getBeatQuant(), BeatQuantizations::straight);
    midiParamMenuCallback(221, &p, nullptr);
    EXPECT_TRUE(p.isMidiLearnEnabled());
    midiParamMenuCallback(223, &p, nullptr);
    EXPECT_TRUE(p.isKeyLearnEnabled());
    EXPECT_TRUE(captured.getMessages().contains(MidiLearner::pressAnyKeyText));
    midiParamMenuCallback(12, &p, nullptr);
    EXPECT_TRUE(p.isInverted());
    // With no component passed, the check is that the call returns normally.
    midiParamMenuCallback(11, &p, nullptr); // no component, no viewer
}

TEST(MidiParamMenu, ACrossfaderInvertsHamsterStyle)
{
    // The name is compared without regard to case but as a whole: "Crossfader" below keeps the
    // ordinary "Invert".
    for (auto name : { "Crossfade", "crossfade", "CROSSFADE" })
    {
        MidiParam p(name, { 0.0f, 1.0f });
        EXPECT_EQ(topLevel(getMidiParamMenu(&p, false)).joinIntoString("|"), "Learn|Mods|Hamster Style (inverted)");
        p.setInverted(true);
        EXPECT_TRUE(topLevel(getMidiParamMenu(&p, false)).contains("Hamster Style (inverted)[x]"));
    }
    MidiParam other("Crossfader", { 0.0f, 1.0f });
    EXPECT_TRUE(topLevel(getMidiParamMenu(&other, false)).contains("Invert"));
}

TEST(MidiParamMenu, AdministratorsSeeWhatTheParameterHolds)
{
    MidiParam p("Drive", { 0.0f, 10.0f });
    p.setUnits("dB");
    p.setParamValue(5.0f);
    const auto lines = topLevel(getMidiParamMenu(&p, true));
    // The first seven lines, down to the separator, are added for administrators. The value line
    // shows 5 in a range of 0 to 10 as the proportion 0.5.
    const juce::StringArray expected { "Drive(Drive)",
                                       "range: [0 10] / [0 10]",
                                       "units: dB",
                                       "skew: 1",
                                       "val: 5 Prop: 0.5",
                                       "DEBUG Param",
                                       "-",
                                       "Learn",
                                       "Mods",
                                       "Invert" };
    EXPECT_EQ(lines, expected);

    p.getParam()->debugFlag = true;
    EXPECT_TRUE(topLevel(getMidiParamMenu(&p, true)).contains("DEBUG Param[x]"));
    // The debug flag is still set, but without administrator rights the menu starts at "Learn".
    EXPECT_EQ(topLevel(getMidiParamMenu(&p, false))[0], "Learn");
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

TEST(MidiParamMenu, AnAdministratorSeesTheMasterOfAnAlias)
{
    // The factory hands over ownership. The parameter found below belongs to the processor and is
    // valid while it lives; the alias, declared later, is destroyed first.
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    MidiParam* crossfade = nullptr;
    for (auto* p : processor->getParameters())
        if (auto* m = dynamic_cast<MidiParam*>(p); m != nullptr && m->getDisplayName() == "Crossfade")
            crossfade = m;
    ASSERT_NE(crossfade, nullptr);

    MidiParam alias("Fader", *crossfade);
    ASSERT_EQ(alias.getMasterParameter(), crossfade);
    const auto lines = topLevel(getMidiParamMenu(&alias, true));
    // Guards the indexing below. The master line comes after the five descriptive lines and pushes
    // the debug item from index 5 to 6.
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[5], "master: Crossfade");
    EXPECT_EQ(lines[6], "DEBUG Param");
    EXPECT_EQ(lines[7], "-");
}
