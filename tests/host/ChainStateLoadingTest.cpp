// A main processor's state whose chains hold built-in effects: restored, the processor reports loading until
// the last of them has applied its own state, and a save taken meanwhile holds the whole chain. Made in this
// process (where its loading can be asked) and through the built bundle (where only its saves are seen).
#include "support/ProcessorFixture.h"
#include "support/Vst3SlotRun.h"
#include "support/Vst3State.h"

#include "effects/utility/GainProcessor.h"
#include "framework/fx/KnownPlugins.h"
#include "sampler/player/SamplePlayer.h"
#include "turntable/VantorelProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// The master chain's first three slots and sampler 0's first slot, each a Gain.
const std::vector<double> masterGainsDb { -6.0, -9.0, -12.0 };
constexpr double samplerGainDb = -3.0;

std::vector<double> expectedGains()
{
    auto all = masterGainsDb;
    all.push_back(samplerGainDb);
    std::sort(all.begin(), all.end());
    return all;
}

// Every Gain a saved tree holds in a chain slot ("effect" + i / "Gain" / its "Gain" parameter), sorted.
void collectGains(const juce::ValueTree& tree, std::vector<double>& gains)
{
    if (tree.getType().toString().startsWith("effect"))
        if (const auto value = tree.getChildWithName("Gain").getChildWithName("Gain").getProperty("value");
            ! value.isVoid())
            gains.push_back((double) value);
    for (const auto& child : tree)
        collectGains(child, gains);
}

std::vector<double> gainsIn(const juce::ValueTree& tree)
{
    std::vector<double> gains;
    collectGains(tree, gains);
    std::sort(gains.begin(), gains.end());
    return gains;
}

::testing::AssertionResult holdsEveryGain(const juce::ValueTree& tree)
{
    const auto gains = gainsIn(tree), expected = expectedGains();
    bool same = gains.size() == expected.size();
    for (size_t i = 0; same && i < gains.size(); ++i)
        same = std::abs(gains[i] - expected[i]) < 1.0e-3;
    if (same)
        return ::testing::AssertionSuccess();
    juce::String listed;
    for (double g : gains)
        listed << g << " ";
    return ::testing::AssertionFailure() << "the saved chains hold the gains [ " << listed << "]";
}

juce::ValueTree treeOf(const juce::MemoryBlock& state)
{
    return juce::ValueTree::readFromData(state.getData(), state.getSize());
}

// A user's request is carried out on the message thread; the built-in then applies its own state.
bool settle(EffectsHost& chain, PluginReferencer& slot)
{
    for (int wait = 0; wait < 2000 && (! slot.isLoaded() || chain.isLoading()); ++wait)
        pump(2);
    return slot.isLoaded() && ! chain.isLoading();
}

void loadGain(EffectsHost& chain, int slot, double db)
{
    auto description = KnownPlugins::findType(GainProcessor().getPluginDescription().createIdentifierString());
    ASSERT_NE(description, nullptr);
    auto ref = chain.getPluginRef(slot);
    ref->loadPlugin(*description, true);
    ASSERT_TRUE(settle(chain, *ref));
    auto* gain = ref->getEffect()->getBuiltIn();
    ASSERT_NE(gain, nullptr);
    gain->getMidiParam(0)->setParamValue((float) db);
}

juce::MemoryBlock stateWithGains()
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto* main = dynamic_cast<VantorelProcessor*>(processor.get());
    if (main == nullptr || main->getEffectsHost() == nullptr || main->getSampler(0)->getEffectsHost() == nullptr)
    {
        ADD_FAILURE() << "no chains to fill";
        return {};
    }
    for (int i = 0; i < (int) masterGainsDb.size(); ++i)
        loadGain(*main->getEffectsHost(), i, masterGainsDb[(size_t) i]);
    loadGain(*main->getSampler(0)->getEffectsHost(), 0, samplerGainDb);
    pump(20);
    juce::MemoryBlock state;
    processor->getStateInformation(state);
    return state;
}
} // namespace

TEST(ChainStateLoading, ARestoredStateLoadsUntilEveryChainSlotHasItsStateAndSavesMeanwhileKeepThemWhole)
{
    const auto state = stateWithGains();
    ASSERT_TRUE(holdsEveryGain(treeOf(state)));

    // In this process: what the processor reports, and the live chains the moment it stops reporting it.
    {
        std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
        auto* main = dynamic_cast<VantorelProcessor*>(processor.get());
        ASSERT_NE(main, nullptr);
        ProcessorFixture fixture(*processor);
        ASSERT_TRUE(fixture.prepare(rate, blockSize));
        main->setStateInformation(state.getData(), (int) state.getSize());

        int savesWhileLoading = 0;
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;
        while ((main->isStateLoadPending() || main->isLoading()) && juce::Time::getMillisecondCounter() < giveUpAt)
        {
            juce::MemoryBlock meanwhile;
            main->getStateInformation(meanwhile);
            ASSERT_TRUE(holdsEveryGain(treeOf(meanwhile))) << "saved while loading, save " << savesWhileLoading;
            ++savesWhileLoading;
            fixture.processBlock();
            pump(1);
        }
        ASSERT_FALSE(main->isStateLoadPending() || main->isLoading()) << "still loading after 30 s";
        EXPECT_GT(savesWhileLoading, 0);

        std::vector<EffectsHost*> chains { main->getEffectsHost(), main->getSampler(0)->getEffectsHost() };
        std::vector<double> live;
        for (auto* chain : chains)
            for (int i = 0; i < chain->getNumSlots(); ++i)
                if (auto* gain = chain->getEffect(i)->getBuiltIn())
                {
                    EXPECT_FALSE(gain->isStateLoadPending() || gain->isLoading()) << "slot " << i;
                    live.push_back(gain->getMidiParam(0)->getParamValue());
                }
        std::sort(live.begin(), live.end());
        ASSERT_EQ(live.size(), expectedGains().size());
        for (size_t i = 0; i < live.size(); ++i)
            EXPECT_NEAR(live[i], expectedGains()[i], 1.0e-3);
    }

    // Through the bundle: every save from the restore on, for three seconds of blocks, holds every chain.
    juce::String error;
    auto bundle = Vst3SlotRun::restore(state, rate, blockSize, error);
    ASSERT_NE(bundle, nullptr) << error;
    ProcessorFixture fixture(*bundle);
    ASSERT_TRUE(fixture.prepare(rate, blockSize));
    const int blocks = (int) (3.0 * rate / blockSize);
    for (int block = 0; block < blocks; ++block)
    {
        ASSERT_TRUE(holdsEveryGain(Vst3State::treeOf(*bundle))) << "the bundle's save after " << block << " blocks";
        fixture.processBlock();
        pump(1);
    }
}
