// A slot's new instance is prepared for the rate and block of its own chain, whatever another plug-in
// object in the process (another instance's master, a deck at the host's rate) published as the shared
// internal rate since.
#include "framework/fx/EffectsHost.h"
#include "framework/plugin/TestPlugin.h"
#include "framework/shared/MySharedData.h"
#include "support/BareProcessor.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// A hosted instance that remembers what it was last prepared for; onPrepare runs inside its preparation.
class RateRecorder : public BareProcessor<juce::AudioPluginInstance>
{
public:
    RateRecorder()
        : BareProcessor(BusesProperties()
                            .withInput("In", juce::AudioChannelSet::stereo(), true)
                            .withOutput("Out", juce::AudioChannelSet::stereo(), true))
    {}

    void fillInPluginDescription(juce::PluginDescription& d) const override
    {
        d.name = "Rate Recorder";
        d.pluginFormatName = "Test";
        d.uniqueId = 78;
        d.fileOrIdentifier = "rate";
    }
    const juce::String getName() const override { return "Rate Recorder"; }
    void prepareToPlay(double rate, int block) override
    {
        preparedRate = rate;
        preparedBlock = block;
        if (auto hook = std::exchange(onPrepare, nullptr))
            hook();
    }

    double preparedRate = 0.0;
    int preparedBlock = 0;
    std::function<void()> onPrepare;
};

// A master plug-in object (it owns an effects chain and publishes the shared rate) as a host prepares it.
class Master : public TestPlugin
{
public:
    Master() { setAsMasterProcessor(true); }
    void prepare(double rate, int block)
    {
        setRateAndBufferSizeDetails(rate, block);
        prepareToPlay(rate, block);
    }
    RateRecorder& setSlotInstance()
    {
        auto* recorder = new RateRecorder();
        getEffectsHost()->getEffect(0)->setPlugin(recorder);
        return *recorder;
    }
};

// Leaves the process's shared rate and block as the test found them.
struct SharedRatesKept
{
    SharedRatesKept() : rate(shared->getInternalSampleRate()), block(shared->getInternalBlockSize()) {}
    ~SharedRatesKept()
    {
        shared->setInternalSampleRate(rate);
        shared->setInternalBlockSize(block);
    }
    juce::SharedResourcePointer<MySharedData> shared;
    float rate;
    int block;
};
} // namespace

TEST(SlotPreparationRate, ANewInstanceRunsAtItsOwnChainsRateNotTheLastPublishedOne)
{
    SharedRatesKept kept;
    Master first, second;
    first.prepare(96000.0, 512);  // no oversampling at 96 kHz
    second.prepare(44100.0, 256); // oversampled twice: publishes 88.2 kHz and 512
    ASSERT_EQ(kept.shared->getInternalSampleRate(), 88200.0f);
    ASSERT_EQ(first.getInternalSampleRate(), 96000.0);
    ASSERT_EQ(second.getInternalBlockSize(), 512);

    struct Case
    {
        const char* what;
        Master& owner;
        double rate;
        int block;
    };
    const Case cases[] = { { "the object prepared first", first, 96000.0, 512 },
                           { "the object prepared last", second, 88200.0, 512 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto& recorder = c.owner.setSlotInstance();
        EXPECT_EQ(recorder.preparedRate, c.rate);
        EXPECT_EQ(recorder.preparedBlock, c.block);
    }

    // A slot added after the chain was prepared is that chain's too.
    auto* chain = first.getEffectsHost();
    auto* added = chain->getPluginRef(chain->getNumSlots())->getEffect();
    auto* recorder = new RateRecorder();
    added->setPlugin(recorder);
    EXPECT_EQ(recorder->preparedRate, 96000.0);
    EXPECT_EQ(recorder->preparedBlock, 512);
}

TEST(SlotPreparationRate, AChainPreparedWhileTheInstanceLoadsPreparesItAgainAtTheNewRate)
{
    SharedRatesKept kept;
    Master owner, other;
    owner.prepare(96000.0, 512);

    // The host re-prepares the owner (and its chain, whose slot is still empty) while the loading thread
    // prepares the new instance; then another instance publishes its rate.
    auto* recorder = new RateRecorder();
    recorder->onPrepare = [&] {
        owner.prepare(192000.0, 1024);
        other.prepare(44100.0, 256);
    };
    owner.getEffectsHost()->getEffect(0)->setPlugin(recorder);
    EXPECT_EQ(recorder->preparedRate, 192000.0);
    EXPECT_EQ(recorder->preparedBlock, 1024);
}

TEST(SlotPreparationRate, BeforeItsOwnerIsPreparedASlotTakesTheSharedRateUntilThen)
{
    SharedRatesKept kept;
    Master other, owner;
    other.prepare(96000.0, 512);

    auto& recorder = owner.setSlotInstance();
    EXPECT_EQ(recorder.preparedRate, 96000.0);
    EXPECT_EQ(recorder.preparedBlock, 512);

    owner.prepare(44100.0, 256);
    EXPECT_EQ(recorder.preparedRate, 88200.0);
    EXPECT_EQ(recorder.preparedBlock, 512);
}
