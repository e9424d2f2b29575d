/*
 * Checks what linkModTo does to a source's links for a given set of modifier keys. ScopedModifiers
 * supplies the keys in place of the real keyboard, so it has to be alive when linkModTo is called.
 * The outcome is read from two sides that must agree: the source's own list of links and the
 * linkCount of the parameter's value object. Further cases cover an alias of a parameter, a
 * parameter that was destroyed while linked, and null arguments.
 */
#include "framework/params/MidiParam.h"
#include "modulation/sources/TestModKinds.h"
#include "ui/modulation/ModLinking.h"

#include <gtest/gtest.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// Replaces the modifier query for as long as the object lives. The query is shared by the whole
// program, so the destructor resets it with nullptr; otherwise the flags would leak into later
// tests.
struct ScopedModifiers
{
    explicit ScopedModifiers(int flags)
    {
        ModLinking::setModifierQuery([flags] { return flags; });
    }
    ~ScopedModifiers() { ModLinking::setModifierQuery(nullptr); }
};

// It doubles as the expected result "removed". The exact comparisons with it are sound because the
// table stores this same constant and no case uses -1 as a real depth.
constexpr float none = -1.0f; // no link at the start
} // namespace

TEST(LinkModTo, FollowsTheLinkRuleForEveryModifier)
{
    struct Case
    {
        float startDepth;
        int modifiers;
        float endDepth; // none: removed
        int count;
    };
    // Without a keyboard modifier the depth ends at 0.5 whatever it was. With one, a link of
    // non-zero depth is removed, while a missing link or one of depth 0 ends at 0.5.
    const Case cases[] = {
        { none, 0, 0.5f, 1 },
        { 0.3f, 0, 0.5f, 1 },
        { 0.5f, juce::ModifierKeys::shiftModifier, none, 0 },
        { 0.5f, juce::ModifierKeys::ctrlModifier, none, 0 },
        { 0.5f, juce::ModifierKeys::altModifier, none, 0 },
        { 0.0f, juce::ModifierKeys::shiftModifier, 0.5f, 1 },
        { none, juce::ModifierKeys::shiftModifier, 0.5f, 1 },
        // A mouse button alone is no modifier.
        { 0.3f, juce::ModifierKeys::leftButtonModifier, 0.5f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "start " << c.startDepth << " modifiers " << c.modifiers);
        MidiParam param("Knob", juce::NormalisableRange<float>(0.0f, 1.0f));
        MidiParam other("Other", juce::NormalisableRange<float>(0.0f, 1.0f));
        AutoMod::Ptr source(new ConstantTestMod());
        // Added first, so it holds index 0 and a link to param comes after it. Removing that later
        // link cannot shift this one, which the checks below rely on.
        source->addLink(&other, 0.7f);
        if (c.startDepth != none)
            source->addLink(&param, c.startDepth);

        const ScopedModifiers mods(c.modifiers);
        linkModTo(&param, source);

        const int index = source->findLinkTo(param.getParam());
        if (c.endDepth == none)
            EXPECT_EQ(index, -1);
        else
        {
            // An ASSERT, because getLink must not be reached with an index of -1.
            ASSERT_GE(index, 0);
            EXPECT_FLOAT_EQ(source->getLink(index).depth, c.endDepth);
        }
        EXPECT_EQ(param.getParam()->linkCount, c.count);
        // The other link is never touched.
        EXPECT_EQ(source->findLinkTo(other.getParam()), 0);
        EXPECT_FLOAT_EQ(source->getLink(0).depth, 0.7f);
        EXPECT_EQ(other.getParam()->linkCount, 1);
    }
}

TEST(LinkModTo, ShiftClicksToggleAndTheCountNeverGoesBelowZero)
{
    MidiParam param("Knob", juce::NormalisableRange<float>(0.0f, 1.0f));
    AutoMod::Ptr source(new ConstantTestMod());
    const ScopedModifiers shift(juce::ModifierKeys::shiftModifier);

    linkModTo(&param, source);
    linkModTo(&param, source);
    EXPECT_EQ(source->getNumLinks(), 0);
    EXPECT_EQ(param.getParam()->linkCount, 0);

    // The count goes 1, 1, 1, 0: the click links, setting the depth to 0 keeps the link, the next
    // click raises it instead of removing it, and the last one removes it.
    linkModTo(&param, source);
    source->setLinkDepth(0, 0.0f);
    linkModTo(&param, source);
    EXPECT_EQ(param.getParam()->linkCount, 1);
    linkModTo(&param, source);
    EXPECT_EQ(param.getParam()->linkCount, 0);

    // A count pulled down elsewhere stays at 0 when the link goes.
    linkModTo(&param, source);
    // With the link still present, a plain decrement on removal would give -1.
    param.getParam()->linkCount = 0;
    source->removeLink(0);
    EXPECT_EQ(param.getParam()->linkCount, 0);
}

TEST(LinkModTo, AnAliasLinksTheMainParameterOnce)
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    MidiParam* crossfade = nullptr;
    for (auto* p : processor->getParameters())
        if (auto* m = dynamic_cast<MidiParam*>(p); m != nullptr && m->getDisplayName() == "Crossfade")
            crossfade = m;
    ASSERT_NE(crossfade, nullptr);

    // The alias is built from the main parameter. With no modifier held, the second call finds the
    // link made through the alias and resets it, so one link remains and it points to crossfade
    // itself.
    MidiParam alias("Fader", *crossfade);
    AutoMod::Ptr source(new ConstantTestMod());
    const ScopedModifiers plain(0);
    linkModTo(&alias, source);
    linkModTo(crossfade, source);

    ASSERT_EQ(source->getNumLinks(), 1);
    EXPECT_EQ(source->getLink(0).param.get(), crossfade);
    EXPECT_EQ(crossfade->getParam()->linkCount, 1);
    source->clearLinks();
}

TEST(LinkModTo, ALinkWhoseParameterIsGoneIsNeverMatched)
{
    AutoMod::Ptr source(new ConstantTestMod());
    MidiParam param("Knob", juce::NormalisableRange<float>(0.0f, 1.0f));
    {
        MidiParam gone("Gone", juce::NormalisableRange<float>(0.0f, 1.0f));
        // The source outlives this parameter, and the dead link keeps index 0. The new link
        // therefore gets index 1, which linkModTo returns.
        source->addLink(&gone, 0.3f);
    }
    const ScopedModifiers plain(0);
    EXPECT_EQ(linkModTo(&param, source), 1);
    EXPECT_EQ(source->findLinkTo(param.getParam()), 1);
    EXPECT_EQ(linkModTo(nullptr, source), -1);
    EXPECT_EQ(linkModTo(&param, nullptr), -1);
}
