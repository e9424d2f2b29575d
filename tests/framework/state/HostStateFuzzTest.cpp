/*
 * Loads ten thousand damaged states into one plug-in object and checks that it survives them. A
 * good state is saved once, mutate spoils it in one of six ways picked by the round number, and
 * each load has to finish before the next begins. The target is never reset, so harm done by one
 * state would carry over into later rounds. An intact state at the end must still load completely.
 */
#include "framework/state/HostStateFixtures.h"
#include "support/StateLoading.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

namespace
{
// JUCE's compressed int: a byte count, then the value's bytes, lowest first.
void writeCompressedInt(juce::MemoryOutputStream& out, int value) { out.writeCompressedInt(value); }

// A chain of trees nested depth deep below a plug-in node, within or beyond what the reader accepts.
juce::MemoryBlock deeplyNested(int depth)
{
    juce::MemoryOutputStream out;
    // Opens a tree that announces one child and leaves it unfinished, so whatever is written next
    // becomes that child.
    const auto openTree = [&out](const char* type) {
        out.writeString(type);
        writeCompressedInt(out, 0); // properties
        writeCompressedInt(out, 1); // children
    };
    openTree("state");
    openTree("MyFX");
    for (int i = 0; i < depth; ++i)
        openTree("mod0");
    // The innermost tree has no properties and no children. The format has no end marks, so these
    // two zeros complete all the open trees at once.
    out.writeString("x");
    writeCompressedInt(out, 0);
    writeCompressedInt(out, 0);
    return out.getMemoryBlock();
}

// A property of a random node of a good state set to a hostile value: huge counts, non-finite numbers,
// wrong types, long texts.
juce::MemoryBlock withHostileValue(const juce::MemoryBlock& good, juce::Random& random)
{
    auto root = treeOf(good);
    auto node = root;
    // While there are children, the walk goes one level deeper two times out of three, so the root
    // itself is hit as well as deep nodes.
    while (node.getNumChildren() > 0 && random.nextInt(3) != 0)
        node = node.getChild(random.nextInt(node.getNumChildren()));

    static const juce::Identifier names[] = {
        "numOfMods",   "numOfMetaMods", "numOfMidiMods", "paramIndex",           "scalar", "modType", "value",
        "mod_scalars", "state",         "loaded_preset", "UnQ_Prop_MaxRange_max"
    };
    const juce::var values[] = { std::numeric_limits<int>::max(),
                                 -1,
                                 0x7ffffff0,
                                 std::nan(""),
                                 std::numeric_limits<double>::infinity(),
                                 1.0e300,
                                 juce::String::repeatedString("9 ", 5000),
                                 "../../../../etc/passwd",
                                 juce::var(juce::Array<juce::var> { 1.0e9, "x", juce::var() }),
                                 "0a0b0c0d0e0f" };
    const auto& name = names[random.nextInt(juce::numElementsInArray(names))];
    // Replaces the property if the node has it and adds it otherwise, so a name can also turn up
    // on a node where it doesn't belong.
    node.setProperty(name, values[random.nextInt(juce::numElementsInArray(values))], nullptr);
    return chunkOf(root);
}

// The good state must be more than five bytes long, since the random ranges below are derived from
// its size and have to stay positive.
juce::MemoryBlock mutate(const juce::MemoryBlock& good, juce::Random& random, int round)
{
    const auto size = static_cast<int>(good.getSize());
    switch (round % 6)
    {
        // The length is between 0 and size - 1, so the state is cut short every time and may be
        // empty.
        case 0: return juce::MemoryBlock(good.getData(), static_cast<size_t>(random.nextInt(size)));
        case 1:
        {
            auto bytes = good;
            // One to eight bytes are changed. The XOR value is 1 to 255 and never 0, so each step
            // really alters its byte.
            for (int flips = 1 + random.nextInt(8); --flips >= 0;)
                bytes[random.nextInt(size)] ^= static_cast<char>(1 + random.nextInt(255));
            return bytes;
        }
        case 2:
        {
            // A count claiming far more than the bytes left.
            auto bytes = good;
            // Four value bytes follow, lowest first, which gives 0x7ffffff0, or 2147483632.
            const char huge[] = { 4, '\xf0', '\xff', '\xff', '\x7f' };
            bytes.copyFrom(huge, random.nextInt(size - 5), sizeof(huge));
            return bytes;
        }
        // About a third of these go 100 to 20099 levels deep, the rest 0 to 119, so both sides of
        // a depth limit are tried.
        case 3: return deeplyNested(random.nextInt(3) == 0 ? 100 + random.nextInt(20000) : random.nextInt(120));
        case 4:
        {
            // A piece of the state copied over another place.
            auto bytes = good;
            const int length = 1 + random.nextInt(size / 2);
            // Both offsets stay below size - length, so the piece fits at either end and the total
            // size doesn't change.
            bytes.copyFrom(static_cast<const char*>(good.getData()) + random.nextInt(size - length),
                           random.nextInt(size - length), static_cast<size_t>(length));
            return bytes;
        }
        default: return withHostileValue(good, random);
    }
}

// Usable means that each parameter is a finite number and that a new save still contains the
// plug-in's node.
bool isUsable(SceneTestPlugin& plugin)
{
    for (auto* p : plugin.getParamArray())
        if (! std::isfinite(p->getParamValue()))
            return false;
    return treeOf(saveState(plugin)).getChildWithName("MyFX").isValid();
}
} // namespace

TEST(HostStateFuzz, MutatedStatesNeverCrashHangOrLeaveTheObjectUnusable)
{
    const TemporaryMakerFolders folders;
    SceneTestPlugin source;
    makeDistinct(source);
    const auto good = saveState(source);

    SceneTestPlugin target;
    // A fixed seed gives the same sequence on each run. To repeat a failing round, the rounds
    // before it have to run too, since they advance the generator and shape the target.
    juce::Random random(20261219);
    juce::uint32 slowest = 0;
    for (int round = 0; round < 10000; ++round)
    {
        const auto chunk = mutate(good, random, round);
        const auto started = juce::Time::getMillisecondCounter();
        loadState(target, chunk);
        ASSERT_TRUE(waitForStateLoad(target, 1000)) << "round " << round;
        // The time covers the call and the wait for it to finish.
        slowest = juce::jmax(slowest, juce::Time::getMillisecondCounter() - started);
        if (round % 250 == 0)
        {
            ASSERT_TRUE(isUsable(target)) << "round " << round;
        }
    }
    EXPECT_LT(slowest, 1000u);
    EXPECT_TRUE(isUsable(target));

    loadState(target, good);
    ASSERT_TRUE(waitForStateLoad(target));
    EXPECT_EQ(target.character, "warm");
    EXPECT_FLOAT_EQ(target.getMidiParam(0)->getParamValue(), 7.5f);
    // Source 1 is the LFO from makeDistinct, which was given two links.
    EXPECT_EQ(target.getMod(1)->getNumLinks(), 2);
}
