// The chain's operations by effect, and how long a restored chain reports that it is loading.
#include <gtest/gtest.h>

#include "effects/utility/GainProcessor.h"
#include "framework/fx/EffectsHost.h"
#include "framework/fx/FxTestInstances.h"
#include "framework/fx/KnownPlugins.h"
#include "support/TemporaryMakerFolders.h"

#include <thread>

namespace
{
// Runs the message loop for ms milliseconds. Slot changes and posted removals are delivered
// through it, so a check made right after a request, without this call, may still see the slot as
// it was.
void pump(int ms = 5) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

juce::PluginDescription knownGain()
{
    // The list is shared: this pointer joins the one already alive or creates it. If no entry
    // matches, the failure is recorded but not fatal, because a fatal assertion cannot be used in
    // a function that returns a value; the caller goes on with an empty description.
    juce::SharedResourcePointer<KnownPlugins> known;
    for (const auto& d : known->getEffectsList())
        if (d.uniqueId == GainProcessor::typeNumber)
            return d;
    ADD_FAILURE() << "the known list offers no Gain";
    return {};
}

InternalPlugin* builtInOf(EffectsHost& chain, int slot)
{
    // Null stands both for a slot that does not exist and for one without a built-in effect, so
    // the loading test can poll this until the instance has arrived.
    auto* effect = chain.getEffect(slot);
    return effect != nullptr ? effect->getBuiltIn() : nullptr;
}

// The "Gain" values the slots of a saved chain hold, in slot order; NaN for a slot saved without one.
std::vector<double> savedGains(const juce::ValueTree& parent)
{
    std::vector<double> gains;
    // A missing child gives an invalid tree, whose properties are void, so a gap at any level
    // below ends as NaN instead of a crash. Without an effectsChain node the count reads as 0 and
    // the result is empty.
    const auto chain = parent.getChildWithName("effectsChain");
    for (int i = 0; i < (int) chain["numOfEffects"]; ++i)
    {
        const auto value = chain.getChildWithName("effect" + juce::String(i))
                               .getChildWithName("Gain")
                               .getChildWithName("Gain")
                               .getProperty("value");
        gains.push_back(value.isVoid() ? std::nan("") : (double) value);
    }
    return gains;
}

void expectGains(const std::vector<double>& actual, const std::vector<double>& expected, const juce::String& when)
{
    // The sizes must match before the loop indexes both vectors. A NaN from savedGains fails the
    // comparison below, as it is near no number.
    ASSERT_EQ(actual.size(), expected.size()) << when;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1.0e-3) << when << ", slot " << i;
}

// A hosted instance that says when it goes.
struct CountedInstance : GainInstance
{
    // The count goes up here and down in the destructor, so a test can tell whether the chain kept
    // or deleted an instance it was handed.
    explicit CountedInstance(int& alive) : aliveCount(alive) { ++aliveCount; }
    ~CountedInstance() override { --aliveCount; }
    int& aliveCount;
};

// Three different values, so a state that lands in the wrong slot shows.
const std::vector<double> gainsDb { -6.0, -9.0, -12.0 };
} // namespace

TEST(EffectsHostLoading, ARestoredChainLoadsUntilItsLastEffectHasItsStateAndASaveMeanwhileKeepsItWhole)
{
    const TemporaryMakerFolders folders;
    juce::ValueTree scene("scene");
    {
        EffectsHost source;
        for (int i = 0; i < (int) gainsDb.size(); ++i)
            source.getPluginRef(i)->loadPlugin(knownGain(), true);
        // Asked afresh in each round of the wait, since the instances arrive one by one through
        // the message loop.
        const auto allLoaded = [&source] {
            for (int i = 0; i < (int) gainsDb.size(); ++i)
                if (builtInOf(source, i) == nullptr)
                    return false;
            return true;
        };
        // An instance can be present before the chain has finished loading, so both are awaited.
        // 400 rounds of 5 ms give up after about two seconds, and the assertion below then names
        // the slot that stayed empty.
        for (int wait = 0; wait < 400 && (! allLoaded() || source.isLoading()); ++wait)
            pump();
        for (int i = 0; i < (int) gainsDb.size(); ++i)
        {
            ASSERT_NE(builtInOf(source, i), nullptr) << i;
            builtInOf(source, i)->getMidiParam(0)->setParamValue((float) gainsDb[(size_t) i]);
        }
        // The source chain ends with this block, so the restored one has nothing but the tree to
        // work from.
        source.saveEffectsChain(scene);
    }
    expectGains(savedGains(scene), gainsDb, "saved");

    EffectsHost restored;
    restored.loadEffectsChain(scene);
    int windowsSaved = 0;
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 20000;
    // The first save comes before any message has been delivered, when the restored chain has had
    // the least chance to load. The short pump of 1 ms then lets the loop look at many
    // intermediate states.
    while (restored.isLoading() && juce::Time::getMillisecondCounter() < giveUpAt)
    {
        juce::ValueTree meanwhile("scene");
        restored.saveEffectsChain(meanwhile);
        expectGains(savedGains(meanwhile), gainsDb, "saved while loading, step " + juce::String(windowsSaved));
        ++windowsSaved;
        pump(1);
    }
    ASSERT_FALSE(restored.isLoading()) << "still loading after 20 s";
    // Zero would mean the loop body never ran, and that saving during loading was not checked at
    // all.
    EXPECT_GT(windowsSaved, 0) << "a restored chain reports loading from the start";

    // The first moment it stops loading, every effect is there with its state applied.
    for (int i = 0; i < (int) gainsDb.size(); ++i)
    {
        // Nothing is pumped between the end of the loop and these checks, so a state applied even
        // one message after isLoading() turned false would fail here.
        auto* gain = builtInOf(restored, i);
        ASSERT_NE(gain, nullptr) << i;
        EXPECT_FALSE(gain->isStateLoadPending()) << i;
        EXPECT_NEAR(gain->getMidiParam(0)->getParamValue(), gainsDb[(size_t) i], 1.0e-3) << i;
    }
}

TEST(EffectsHostOperations, InstancesGoIntoTheFirstFreeSlotAndStayAsTheSlotsOwn)
{
    const TemporaryMakerFolders folders;
    GainProcessor owner;
    EffectsHost chain(&owner);
    // Creates slots 0 and 1 together; slot 1 stays empty while slot 0 takes the Gain.
    chain.getPluginRef(1);
    chain.getPluginRef(0)->loadPlugin(knownGain(), true);
    pump();
    ASSERT_TRUE(chain.getPluginRef(0)->isLoaded());

    int alive = 0;
    int changes = 0;
    struct Counter : juce::ChangeListener
    {
        int& count;
        explicit Counter(int& c) : count(c) {}
        void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    } counter(changes);
    chain.addChangeListener(&counter);

    // The free slot 1 takes it; nothing is appended.
    ASSERT_TRUE(chain.loadEffect(new CountedInstance(alive)));
    EXPECT_EQ(chain.getNumSlots(), 2);
    // 77 is the identifier GainInstance puts into its description. An identifier that no slot has
    // gives -1, as 1234 does below.
    EXPECT_EQ(chain.getIndexOfEffect(77), 1);
    EXPECT_EQ(chain.getIndexOfEffect(GainProcessor::typeNumber), 0);
    EXPECT_EQ(chain.getIndexOfEffect(1234), -1);
    auto slot = chain.getPluginRef(1);
    EXPECT_EQ(slot->getWantedDescription().uniqueId, 77);
    EXPECT_TRUE(slot->getMidiParam(0)->isEnabled()) << "the slot's parameters follow the instance";

    // A later reconciliation of the slot keeps it.
    slot->loadPlugin(slot->getWantedDescription(), false);
    pump();
    // The slot was asked for what it already holds. A count of 0 would mean that the instance had
    // been deleted and replaced by one made from the description.
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(chain.getIndexOfEffect(77), 1);

    // With every slot occupied a slot is appended, and the chain says so.
    pump();
    // Set to zero only after the pump, so notices still pending from the earlier steps are not
    // taken for the one the append sends.
    changes = 0;
    auto* builtIn = new GainProcessor();
    ASSERT_TRUE(chain.loadEffect(builtIn));
    EXPECT_EQ(chain.getNumSlots(), 3);
    EXPECT_EQ(chain.getEffect(2)->getInstance(), builtIn);
    EXPECT_EQ(builtIn->getMasterPlugin(), &owner) << "a built-in belongs to the chain owner's master";
    pump();
    EXPECT_GT(changes, 0);

    // Twelve occupied slots take nothing more, and the instance is not kept.
    while (chain.getNumSlots() < EffectsHost::maxSlots)
        ASSERT_TRUE(chain.loadEffect(new CountedInstance(alive)));
    // The refused instance raises the count when it is built, so an equal count afterwards shows
    // that loadEffect deleted it: the chain takes ownership even when it returns false.
    const int before = alive;
    EXPECT_FALSE(chain.loadEffect(new CountedInstance(alive)));
    EXPECT_EQ(alive, before);
    EXPECT_FALSE(chain.loadEffect(nullptr));

    // By the known list's index, through the description.
    juce::SharedResourcePointer<KnownPlugins> known;
    EXPECT_FALSE(chain.loadEffect(known->getList().getNumTypes()));
    // All twelve slots are taken by now. Emptying slot 3 makes it the only free one, which is why
    // the Gain loaded by index is expected there.
    chain.removeEffect(chain.getEffect(3));
    pump();
    const auto types = known->getList().getTypes();
    // loadEffect(int) takes a position in the known list, so the Gain's position is searched for
    // rather than assumed.
    int gainIndex = -1;
    for (int i = 0; i < types.size() && gainIndex < 0; ++i)
        if (types.getReference(i).isDuplicateOf(knownGain()))
            gainIndex = i;
    ASSERT_GE(gainIndex, 0);
    EXPECT_TRUE(chain.loadEffect(gainIndex));
    pump();
    EXPECT_EQ(chain.getEffect(3)->getUID(), GainProcessor::typeNumber);
    chain.removeChangeListener(&counter);
}

TEST(EffectsHostOperations, RemovingAnEffectEmptiesItsSlotsAndKeepsThemFromAnyThread)
{
    const TemporaryMakerFolders folders;
    EffectsHost chain;
    int alive = 0;
    ASSERT_TRUE(chain.loadEffect(new CountedInstance(alive)));
    ASSERT_TRUE(chain.loadEffect(new CountedInstance(alive)));
    ASSERT_EQ(chain.getNumSlots(), 2);

    // A null effect is accepted and changes nothing: after the real removal that follows, exactly
    // one of the two instances is still alive.
    chain.removeEffect(nullptr);
    chain.removeEffect(chain.getEffect(0));
    pump();
    EXPECT_FALSE(chain.getPluginRef(0)->isLoaded());
    EXPECT_EQ(chain.getNumSlots(), 2);
    // An empty slot answers to the identifier 0, so the first emptied slot is found here.
    EXPECT_EQ(chain.getIndexOfEffect(0), 0);
    EXPECT_EQ(alive, 1);

    // Off the message thread the removal is posted there; nothing waits for it.
    std::thread remover([&chain] { chain.removeEffect(chain.getEffect(1)); });
    // The join blocks the message thread. If removeEffect waited for that thread, neither could go
    // on and the test would hang.
    remover.join();
    for (int wait = 0; wait < 400 && alive > 0; ++wait)
        pump();
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(chain.getPluginRef(1)->isLoaded());
    EXPECT_EQ(chain.getNumSlots(), 2);
}
