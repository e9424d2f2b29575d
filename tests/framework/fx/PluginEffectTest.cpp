/*
 * The first test hosts a real VST3 instance in a slot and compares the slot's linked parameters
 * with the instance's own, by index: name, range, units and host name. The second saves an effect
 * that holds no plug-in.
 */
#include <gtest/gtest.h>

#include "framework/fx/EffectsHost.h"
#include "support/Vst3Host.h"

namespace
{
// Reports the host's error text when creation fails, but still returns the null pointer, so the
// caller has to stop by itself.
std::unique_ptr<juce::AudioPluginInstance> ownBundle()
{
    juce::String error;
    auto instance = Vst3Host::createInstance(48000.0, 512, error);
    EXPECT_NE(instance, nullptr) << error;
    return instance;
}
} // namespace

TEST(PluginEffect, MirrorsTheHostedPluginsParameters)
{
    EffectsHost chain;
    auto instance = ownBundle();
    ASSERT_NE(instance, nullptr);
    // The unique_ptr gives up the instance at release, so this pointer is kept to read the hosted
    // parameters afterwards.
    auto* raw = instance.get();
    auto& effect = *chain.getEffect(0);
    effect.setPlugin(instance.release());

    auto& hosted = raw->getParameters();
    ASSERT_GE(effect.getNumParams(), hosted.size());
    for (int i = 0; i < hosted.size(); ++i)
    {
        auto* p = hosted.getUnchecked(i);
        auto* linked = effect.getMidiParam(i);
        EXPECT_EQ(linked->getName(), p->getName(10));
        const auto lo = p->getText(0.0f, 10), hi = p->getText(1.0f, 10);
        // The range comes from the texts at both ends. "-60.0" and "12.0" give -60 to 12, while
        // "Off" and "On", an empty text, or ends that do not rise give 0 to 1.
        const bool numeric = lo.containsOnly("0123456789.-") && hi.containsOnly("0123456789.-") && lo.isNotEmpty()
                             && hi.isNotEmpty() && lo.getFloatValue() < hi.getFloatValue();
        EXPECT_FLOAT_EQ(linked->getCurrentRange().start, numeric ? lo.getFloatValue() : 0.0f) << i;
        EXPECT_FLOAT_EQ(linked->getCurrentRange().end, numeric ? hi.getFloatValue() : 1.0f) << i;
        if (numeric)
        {
            EXPECT_EQ(linked->getUnits(), p->getLabel());
        }
    }
    // Parameters beyond the first ten are appended; none is named plugEffectParam10.
    for (int i = PluginEffect::initialLinkedParams; i < hosted.size(); ++i)
        EXPECT_EQ(effect.getMidiParam(i)->getHostName(), "plugEffectParam" + juce::String(i + 1));
}

TEST(PluginEffect, AnEmptyEffectSavesAnEmptyPluginName)
{
    juce::ValueTree empty("effect1");
    // The temporary host lives until the end of this statement, long enough for its effect to
    // save.
    EffectsHost().getEffect(0)->saveScene(empty);
    EXPECT_EQ(empty["pluginName"].toString(), "");
}
