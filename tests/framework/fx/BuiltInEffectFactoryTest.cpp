/*
 * Makes built-in effects by type number and compares each with a table of numbers and names. The
 * same number has to come back as the description's uniqueId, so it is both the factory's key and
 * the effect's identity. A number without an effect gives a null pointer, and the query that makes
 * no instance must agree with that.
 */
#include <gtest/gtest.h>

#include "effects/BuiltInEffects.h"

TEST(BuiltInEffectFactory, MakesEachTypeWithItsNumberAndName)
{
    struct Case
    {
        int type;
        const char* name;
    };
    // The keys are numbers with gaps, not positions: Stutter is 52 although it stands in the last
    // row but one.
    const Case cases[] = { { 1, "Envelope Follower" },
                           { 2, "Swerlin" },
                           { 3, "Multiband Compressor" },
                           { 4, "Delay" },
                           { 5, "MultiBand EQ" },
                           { 6, "Balvane EQ" },
                           { 8, "Flanger" },
                           { 10, "Reverb" },
                           { 11, "Glitch Machine" },
                           { 12, "FFT Processor" },
                           { 15, "Chorus" },
                           { 17, "BitCrusher" },
                           { 18, "Grittel" },
                           { 19, "Lumetra" },
                           { 21, "AudioVisual" },
                           { 31, "Vocoder" },
                           { 32, "Chance Gate" },
                           { 35, "RingMod" },
                           { 37, "Tremolo" },
                           { 38, "Vibrato" },
                           { 39, "Tessarine" },
                           { 40, "Compressor" },
                           { 41, "Zindora" },
                           { 42, "Graphic Equalizer" },
                           { 43, "Gain" },
                           { 52, "Stutter" },
                           { 54, "Stereoizer" } };
    for (const auto& c : cases)
    {
        // The factory hands over a raw pointer, which the caller owns.
        std::unique_ptr<InternalPlugin> p(InternalPlugin::CreatePluginInstance(c.type));
        // The pointer is used right below, so a missing type has to end the test here.
        ASSERT_NE(p, nullptr) << c.type;
        const auto d = p->getPluginDescription();
        EXPECT_EQ(d.uniqueId, c.type);
        EXPECT_EQ(d.category, "Native");
        EXPECT_EQ(d.pluginFormatName, "custom");
        EXPECT_EQ(p->getName(), c.name);
    }

    std::unique_ptr<InternalPlugin> eq(InternalPlugin::CreatePluginInstance(42));
    auto* graphic = dynamic_cast<GraphicEQProcessor*>(eq.get());
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->getNumBands(), 31);

    // 53, the grain effect, is a class of its own that the factory makes none of.
    for (int none : { 0, 7, 9, 13, 14, 16, 53, 55, -1 })
        EXPECT_EQ(InternalPlugin::CreatePluginInstance(none), nullptr) << none;
}

TEST(BuiltInEffectFactory, KnowsItsTypesWithoutMakingThem)
{
    // Runs from below the first number to well past 54, the highest in the table above, so the
    // gaps are covered as well as the effects.
    for (int type = -1; type <= 100; ++type)
    {
        std::unique_ptr<InternalPlugin> p(InternalPlugin::CreatePluginInstance(type));
        EXPECT_EQ(InternalPlugin::isBuiltInType(type), p != nullptr) << type;
    }
}
