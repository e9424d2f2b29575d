/*
 * Loads a real VST3 bundle into a slot and compares both ends of the parameter link: the linked
 * gain works in decibels, the plug-in's own in 0 to 1, and decibelsToNormalised converts between
 * them. A value set on the linked side is read from the plug-in only after the message loop has
 * run, while a change made by the plug-in is expected on the linked side at once. Each test gets
 * its own chain, with the scanned description added to the known list. The audio tests call the
 * effect directly with four-channel blocks, and the state tests pass a slot's saved scene to a new
 * chain or back to the same slot.
 */
#include <gtest/gtest.h>

#include "framework/fx/EffectsHost.h"
#include "framework/fx/KnownPlugins.h"
#include "framework/shared/MySharedData.h"
#include "support/Signals.h"
#include "support/TemporaryMakerFolders.h"
#include "support/Vst3Host.h"

// The effects chain hosting another maker's plug-in the way the product does: the test gain bundle is in
// the known list, a slot is asked for it, and the change message brings the slot's effect to it.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// The same two indexes serve the plug-in's parameters, the effect's linked ones and the slot's.
constexpr int gainIndex = 0, bypassIndex = 1;

void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }

// Maps -24 to 24 dB onto 0 to 1: -12 gives 0.25, 0 gives 0.5 and 6 gives 0.625.
float decibelsToNormalised(float decibels) { return (decibels + 24.0f) / 48.0f; }

// Lower-case hexadecimal byte pairs with one space between pairs and none at either end.
bool isSpacedHexBytes(const juce::String& text)
{
    // n pairs with n - 1 spaces take 3n - 1 characters, which leaves 2 when divided by 3: "0a ff"
    // has 5. An empty text has length 0 and is refused.
    if (text.length() % 3 != 2)
        return false;
    for (int i = 0; i < text.length(); ++i)
    {
        const auto c = text[i];
        // Each third character must be a space and the others lower-case digits, so a doubled
        // space or an upper-case letter fails.
        if (i % 3 == 2 ? c != ' ' : juce::String("0123456789abcdef").indexOfChar(c) < 0)
            return false;
    }
    return true;
}

// A format whose plug-ins refuse to load, with a reason.
class RefusingFormat : public juce::AudioPluginFormat
{
public:
    // The format manager picks a format by comparing this name with the description's
    // pluginFormatName, so the two must be equal for the refusal to be reached.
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
        // The callback runs before this function returns, with no instance and a reason; that
        // reason is the text the error box must show.
        callback(nullptr, "the licence has expired");
    }
    bool requiresUnblockedMessageThreadDuringCreation(const juce::PluginDescription&) const override { return false; }
};

struct HostedTestGain : ::testing::Test
{
    HostedTestGain()
    {
        // A failed scan gives null. A constructor cannot hold a fatal assertion, so the error is
        // kept and SetUp reports it; the test body is then skipped.
        if (const auto* scanned = Vst3Host::description(Vst3Host::testGainBundle(), scanError))
        {
            // The fixture keeps a copy of its own, which the tests pass to the slot and compare
            // saved identifiers with.
            description = *scanned;
            known->getList().addType(description);
        }
    }

    void SetUp() override { ASSERT_TRUE(description.name.isNotEmpty()) << scanError; }

    // Asks a slot of chain for the test gain and delivers the request.
    static PluginReferencer& loadInto(EffectsHost& chain, const juce::PluginDescription& d)
    {
        auto& slot = *chain.getPluginRef(0);
        slot.loadPlugin(d, true);
        pump();
        return slot;
    }

    PluginReferencer& loadTestGain() { return loadInto(chain, description); }
    PluginEffect& effect() { return *chain.getEffect(0); }
    juce::AudioProcessorParameter& hosted(int index)
    {
        // Looked up anew on each call, so it follows the slot to another instance. The index is
        // not checked and must be one of the plug-in's two.
        return *effect().getInstance()->getParameters().getUnchecked(index);
    }

    // Members are built in this order and destroyed in reverse, so the folders are in place before
    // the known list and the chain exist and go after them.
    const TemporaryMakerFolders folders;
    juce::SharedResourcePointer<KnownPlugins> known;
    juce::String scanError;
    juce::PluginDescription description;
    EffectsHost chain;
};

// Four channels of sines at different frequencies, so that a channel fed from another shows; each block
// starts at another phase.
juce::AudioBuffer<float> fourChannelBlock(int blockNumber)
{
    juce::AudioBuffer<float> block(4, blockSize);
    juce::AudioBuffer<float> one(1, blockSize);
    for (int c = 0; c < 4; ++c)
    {
        // The channels get 220, 440, 660 and 880 Hz.
        Signals::sine(one, 220.0 * (c + 1), sampleRate, 0.25f, 0.7 * blockNumber);
        block.copyFrom(c, 0, one, 0, 0, blockSize);
    }
    return block;
}
} // namespace

TEST_F(HostedTestGain, ItsParametersBecomeLinkedParametersOfTheSlot)
{
    auto& slot = loadTestGain();
    ASSERT_TRUE(slot.isLoaded());
    ASSERT_EQ(effect().getInstance()->getParameters().size(), 2);

    auto& gain = *effect().getMidiParam(gainIndex);
    EXPECT_EQ(gain.getName(), "Gain");
    EXPECT_FLOAT_EQ(gain.getMaxRange().start, -24.0f);
    EXPECT_FLOAT_EQ(gain.getMaxRange().end, 24.0f);
    EXPECT_FLOAT_EQ(gain.getCurrentRange().start, -24.0f);
    EXPECT_FLOAT_EQ(gain.getCurrentRange().end, 24.0f);
    EXPECT_EQ(gain.getUnits(), "dB");
    EXPECT_FLOAT_EQ(gain.getDefaultValue(), hosted(gainIndex).getDefaultValue());
    // A freshly loaded gain stands at 0 dB, the middle of its range.
    EXPECT_NEAR(gain.getParamValue(), 0.0f, 1e-4f);

    auto& bypass = *effect().getMidiParam(bypassIndex);
    EXPECT_EQ(bypass.getName(), "Bypass");
    EXPECT_FLOAT_EQ(bypass.getCurrentRange().start, 0.0f);
    EXPECT_FLOAT_EQ(bypass.getCurrentRange().end, 1.0f);
    EXPECT_EQ(bypass.getUnits(), "");
    // Bypass is compared with the hosted parameter rather than with a fixed number, so the link
    // must have taken over the value the plug-in started with.
    EXPECT_EQ(bypass.getValue(), hosted(bypassIndex).getValue());

    // The slot's own parameters address the plug-in's from now on.
    EXPECT_EQ(slot.getMidiParam(gainIndex)->getName(), "Gain");
    EXPECT_TRUE(slot.getMidiParam(gainIndex)->isEnabled());

    // Linking again neither overwrites the plug-in's value nor moves the linked one.
    hosted(gainIndex).setValueNotifyingHost(decibelsToNormalised(6.0f));
    hosted(bypassIndex).setValueNotifyingHost(1.0f);
    // By now the plug-in's values differ from those it had when it was first linked. Linking again
    // must take them over; writing older linked values back would undo the 6 dB and the bypass.
    effect().linkParameters();
    pump();
    EXPECT_NEAR(hosted(gainIndex).getValue(), decibelsToNormalised(6.0f), 1e-4f);
    EXPECT_NEAR(gain.getParamValue(), 6.0f, 1e-3f);
    EXPECT_EQ(bypass.getValue(), 1.0f);
    EXPECT_EQ(hosted(bypassIndex).getValue(), 1.0f);
}

TEST_F(HostedTestGain, LinkedParametersAndThePluginsFollowEachOther)
{
    auto& slot = loadTestGain();
    auto& gain = *effect().getMidiParam(gainIndex);

    gain.setParamValue(-12.0f);
    pump();
    // -12 dB is (-12 + 24) / 48 = 0.25. The plug-in's own text confirms that it understands the
    // value in the same way.
    EXPECT_NEAR(hosted(gainIndex).getValue(), decibelsToNormalised(-12.0f), 1e-4f);
    EXPECT_EQ(hosted(gainIndex).getCurrentValueAsText(), "-12.0");

    // A change on the plug-in's side: the linked parameter and the slot's follow.
    hosted(gainIndex).setValueNotifyingHost(decibelsToNormalised(12.0f));
    // Read without a pump in between: a change that the plug-in reports reaches both linked
    // parameters within the call that made it.
    EXPECT_NEAR(gain.getParamValue(), 12.0f, 1e-3f);
    EXPECT_NEAR(slot.getMidiParam(gainIndex)->getParamValue(), 12.0f, 1e-3f);

    // This value passes two links, from the slot's parameter to the effect's and from there to the
    // plug-in's.
    slot.getMidiParam(bypassIndex)->setParamValue(1.0f);
    pump();
    EXPECT_EQ(hosted(bypassIndex).getValue(), 1.0f);
    EXPECT_EQ(hosted(bypassIndex).getCurrentValueAsText(), "On");
}

TEST_F(HostedTestGain, TheSharedDataOwningTheInstancesPlayHeadLivesAsLongAsTheEffect)
{
    loadTestGain(); // nothing else here holds the shared data, as in a host that closed every other object
    const juce::SharedResourcePointer<MySharedData> shared;
    // The pointer above accounts for one reference, so a count of two or more needs another
    // holder.
    EXPECT_GE(shared.getReferenceCount(), 2); // the effect holds it too
    // The play head is part of the shared data, so the instance's pointer to it is good only while
    // that object lives.
    EXPECT_EQ(effect().getInstance()->getPlayHead(), &shared->getPlayHead());
}

TEST_F(HostedTestGain, MixAndEnabledBlendTheFirstTwoChannelsOnly)
{
    loadTestGain();
    chain.prepareToPlay(sampleRate, blockSize);
    effect().getMidiParam(gainIndex)->setParamValue(6.0f);
    pump();
    // About 1.995, so a mix of 50 is expected to give 0.5 + 0.5 * 1.995, about 1.498.
    const float wetGain = juce::Decibels::decibelsToGain(6.0f);

    struct Case
    {
        float mix;
        bool enabled;
        float expectedGain;
    };
    const Case cases[] = {
        { 50.0f, true, 0.5f + 0.5f * wetGain }, { 100.0f, true, wetGain }, { 50.0f, false, 1.0f }, { 0.0f, true, 1.0f }
    };
    // Counts on through all the cases, so that no block repeats an earlier one.
    int blockNumber = 0;
    for (const auto& c : cases)
    {
        effect().getMixParam().setParamValue(c.mix);
        effect().getEnabledParam().setParamValue(c.enabled ? 1.0f : 0.0f);
        juce::MidiBuffer midi;
        // Past the 1000-sample fade, whichever value it starts from.
        for (int settling = 0; settling < 3; ++settling)
        {
            // Three blocks are 1536 samples, so the fade is over before the block that is
            // measured.
            auto block = fourChannelBlock(blockNumber++);
            effect().processBlock(block, midi);
        }
        // processBlock works in place, so the input is kept apart for the comparison.
        const auto input = fourChannelBlock(blockNumber++);
        auto block = input;
        effect().processBlock(block, midi);
        for (int ch = 0; ch < 4; ++ch)
        {
            // Channels 2 and 3 must come out as they went in, whatever the mix or the switch says.
            const float expected = ch < 2 ? c.expectedGain : 1.0f;
            float worst = 0.0f;
            // Takes the largest deviation of the channel, so a wrong gain is reported once and not
            // once per sample.
            for (int i = 0; i < blockSize; ++i)
                worst = juce::jmax(worst, std::abs(block.getSample(ch, i) - expected * input.getSample(ch, i)));
            EXPECT_LT(worst, 1e-5f) << "mix " << c.mix << " enabled " << c.enabled << " channel " << ch;
        }
    }
}

TEST_F(HostedTestGain, TheSceneStoresTheStateAsSpacedHexUnderTheKnownIdentifierAndRestoresIt)
{
    auto& slot = loadTestGain();
    effect().getMidiParam(gainIndex)->setParamValue(6.0f);
    effect().getMidiParam(bypassIndex)->setParamValue(1.0f);
    effect().getMixParam().setParamValue(30.0f);
    pump();
    // The reference is asked from the plug-in directly, so the stored text is compared with what
    // the instance itself gives out.
    juce::MemoryBlock expectedState;
    effect().getInstance()->getStateInformation(expectedState);

    juce::ValueTree scene("effect0");
    slot.saveScene(scene);
    const auto hex = scene["state"].toString();
    EXPECT_TRUE(isSpacedHexBytes(hex)) << hex.substring(0, 60);
    juce::MemoryBlock stored;
    // loadFromHexString skips characters that are not hexadecimal digits, so the spaces between
    // the pairs do no harm.
    stored.loadFromHexString(hex);
    EXPECT_EQ(stored, expectedState);
    EXPECT_EQ(scene["pluginName"].toString(), description.createIdentifierString());
    // The scene names the plug-in only by this string, so the known list must be able to turn it
    // back into a description.
    EXPECT_NE(known->getList().getTypeForIdentifierString(scene["pluginName"]), nullptr);

    // A chain that never held the plug-in, so each value checked below has to come from the scene.
    EffectsHost reloaded;
    reloaded.getPluginRef(0)->loadScene(scene);
    pump();
    auto* restored = reloaded.getEffect(0);
    ASSERT_TRUE(restored->isLoaded());
    auto& parameters = restored->getInstance()->getParameters();
    EXPECT_NEAR(parameters[gainIndex]->getValue(), decibelsToNormalised(6.0f), 1e-4f);
    EXPECT_EQ(parameters[bypassIndex]->getValue(), 1.0f);
    EXPECT_NEAR(restored->getMidiParam(gainIndex)->getParamValue(), 6.0f, 1e-3f);
    EXPECT_EQ(restored->getMidiParam(bypassIndex)->getValue(), 1.0f);
    EXPECT_NEAR(restored->getMixParam().getParamValue(), 30.0f, 1e-3f);

    juce::ValueTree again("effect0");
    reloaded.getPluginRef(0)->saveScene(again);
    // Saving what was just restored gives the same text, so nothing is lost or changed on the way.
    EXPECT_EQ(again["state"], scene["state"]);
}

TEST_F(HostedTestGain, AFailedLoadShowsOneErrorAndTheTestGainKeepsRunning)
{
    // The format manager takes ownership of the format.
    known->getFormats().addFormat(new RefusingFormat());
    juce::PluginDescription refused;
    refused.name = refused.fileOrIdentifier = "Refused";
    refused.pluginFormatName = "Refusing";
    refused.uniqueId = 99;
    known->getList().addType(refused);

    loadTestGain();
    chain.prepareToPlay(sampleRate, blockSize);
    effect().getMidiParam(gainIndex)->setParamValue(6.0f);
    // Remembered to show that the very same instance survives the failed load, not an equal one
    // created again.
    auto* running = effect().getInstance();

    juce::StringArray boxes;
    // The sink is shared by all effects and captures a local list, so the previous one is put back
    // straight after the load.
    auto previous = PluginEffect::setErrorSink(
        [&](const juce::String& title, const juce::String& text) { boxes.add(title + "|" + text); });
    loadInto(chain, refused);
    PluginEffect::setErrorSink(std::move(previous));

    // Exactly one box: neither a silent failure nor a repeated message passes.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], "Error|Sorry, Plugin cannot load.\n\nthe licence has expired");
    ASSERT_EQ(effect().getInstance(), running);

    juce::MidiBuffer midi;
    // Lets any fade run out, so the block measured next has the full gain of 6 dB.
    for (int i = 0; i < 3; ++i)
    {
        auto block = fourChannelBlock(i);
        effect().processBlock(block, midi);
    }
    const auto input = fourChannelBlock(3);
    auto block = input;
    effect().processBlock(block, midi);
    EXPECT_NEAR(block.getSample(0, 100), juce::Decibels::decibelsToGain(6.0f) * input.getSample(0, 100), 1e-5f);
}

TEST_F(HostedTestGain, AStateThatIsNotThePluginsLeavesItsValues)
{
    auto& slot = loadTestGain();
    effect().getMidiParam(gainIndex)->setParamValue(6.0f);
    pump();
    juce::ValueTree good("effect0");
    slot.saveScene(good);
    const auto goodHex = good["state"].toString();
    // Moves the plug-in away from the saved 6 dB. A damaged state that was applied after all would
    // shift the value from the expected 0.375, and the good one must bring back 0.625.
    effect().getMidiParam(gainIndex)->setParamValue(-6.0f);
    pump();

    const auto loadState = [&](const juce::String& hex) {
        // Works on a deep copy in which only the state differs, so good stays whole for the next
        // round and the plug-in's name still resolves.
        auto scene = good.createCopy();
        scene.setProperty("state", hex, nullptr);
        slot.loadScene(scene);
        pump();
        return hosted(gainIndex).getValue();
    };
    // Not hexadecimal, a block too short for the host's header, and the host's block cut in half.
    for (const auto& damaged :
         { juce::String("zz yy"), juce::String("00 01 02"), goodHex.substring(0, goodHex.length() / 2).trimEnd() })
    {
        // The value is expected to stay at -6 dB after each damaged text, which also shows that
        // one bad load leaves nothing behind for the next.
        EXPECT_NEAR(loadState(damaged), decibelsToNormalised(-6.0f), 1e-4f) << damaged;
        ASSERT_TRUE(slot.isLoaded());
    }
    // The undamaged state does change the value, which proves that the loads above reached the
    // plug-in's slot and were not simply ignored.
    EXPECT_NEAR(loadState(goodHex), decibelsToNormalised(6.0f), 1e-4f);
}
