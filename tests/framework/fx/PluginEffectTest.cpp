#include <gtest/gtest.h>

#include "FxTestInstances.h"
#include "framework/fx/EffectsHost.h"
#include "framework/fx/KnownPlugins.h"
#include "support/TemporaryMakerFolders.h"
#include "support/Vst3Host.h"

namespace
{
// A format whose plug-ins refuse to load, with a reason.
class RefusingFormat : public juce::AudioPluginFormat
{
public:
    juce::String getName() const override { return "Refusing"; }
    void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType(const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier(const juce::String& id) override { return id; }
    bool pluginNeedsRescanning(const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist(const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins(const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }

private:
    void createPluginInstance(const juce::PluginDescription&, double, int, PluginCreationCallback callback) override
    {
        callback(nullptr, "the licence has expired");
    }
    bool requiresUnblockedMessageThreadDuringCreation(const juce::PluginDescription&) const override { return false; }
};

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
        const bool numeric = lo.containsOnly("0123456789.-") && hi.containsOnly("0123456789.-") && lo.isNotEmpty()
                             && hi.isNotEmpty() && lo.getFloatValue() < hi.getFloatValue();
        EXPECT_FLOAT_EQ(linked->getCurrentRange().start, numeric ? lo.getFloatValue() : 0.0f) << i;
        EXPECT_FLOAT_EQ(linked->getCurrentRange().end, numeric ? hi.getFloatValue() : 1.0f) << i;
        if (numeric)
        {
            EXPECT_EQ(linked->getUnits(), p->getLabel());
        }
    }
    // Moving a linked parameter moves the hosted one.
    effect.getMidiParam(0)->setValue(0.25f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    EXPECT_NEAR(hosted.getUnchecked(0)->getValue(), 0.25f, 0.02f);
}

TEST(PluginEffect, SavesTheStateAsSpacedHexAndRestoresIt)
{
    EffectsHost chain;
    auto instance = ownBundle();
    ASSERT_NE(instance, nullptr);
    instance->getParameters().getUnchecked(0)->setValue(0.75f);
    juce::MemoryBlock before;
    instance->getStateInformation(before);
    auto& effect = *chain.getEffect(0);
    effect.setPlugin(instance.release());

    juce::ValueTree tree("effect0");
    effect.saveScene(tree);
    const auto hex = tree["state"].toString();
    EXPECT_EQ(hex, juce::String::toHexString(before.getData(), (int) before.getSize(), 1));
    EXPECT_TRUE(hex.containsOnly("0123456789abcdef "));
    EXPECT_FALSE(hex.contains("  "));
    EXPECT_EQ(tree["pluginName"].toString(), effect.getIdentifier());

    EffectsHost other;
    auto fresh = ownBundle();
    ASSERT_NE(fresh, nullptr);
    auto* raw = fresh.get();
    other.getEffect(0)->setPlugin(fresh.release());
    other.getEffect(0)->loadScene(tree);
    juce::MemoryBlock after;
    raw->getStateInformation(after);
    EXPECT_EQ(after, before);

    juce::ValueTree empty("effect1");
    EffectsHost().getEffect(0)->saveScene(empty);
    EXPECT_EQ(empty["pluginName"].toString(), "");
}

TEST(PluginEffect, AFailedLoadShowsOneBoxAndKeepsThePreviousInstance)
{
    const TemporaryMakerFolders folders;
    juce::SharedResourcePointer<KnownPlugins> known;
    known->getFormats().addFormat(new RefusingFormat());
    juce::PluginDescription refused;
    refused.name = refused.fileOrIdentifier = "Refused";
    refused.pluginFormatName = "Refusing";
    refused.uniqueId = 99;
    known->getList().addType(refused);

    juce::StringArray boxes;
    auto previous = PluginEffect::setErrorSink([&](const juce::String& title, const juce::String& text) {
        boxes.add(title + "|" + text);
    });

    EffectsHost chain;
    auto* gain = new GainInstance(2.0f);
    chain.getEffect(0)->setPlugin(gain);
    chain.getEffect(0)->loadPlugin(refused, true);
    PluginEffect::setErrorSink(std::move(previous));

    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], "Error|Sorry, Plugin cannot load.\n\nthe licence has expired");
    EXPECT_EQ(chain.getEffect(0)->getInstance(), gain);
}
