#include "framework/state/SafeValueTreeReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace
{
juce::ValueTree richTree()
{
    juce::ValueTree root("Preset");
    root.setProperty("int", 42, nullptr);
    root.setProperty("int64", juce::int64(1) << 40, nullptr);
    root.setProperty("double", -0.125, nullptr);
    root.setProperty("on", true, nullptr);
    root.setProperty("off", false, nullptr);
    root.setProperty("name",
                     juce::String(juce::CharPointer_UTF8("Gr\xc3\xbc\xc3\x9f"
                                                         "e")),
                     nullptr);
    juce::MemoryBlock blob;
    for (int i = 0; i < 300; ++i)
        blob.append(&i, 1);
    root.setProperty("blob", blob, nullptr);
    juce::Array<juce::var> inner { 1, "two" };
    root.setProperty("list", juce::Array<juce::var> { 3.5, juce::var(inner), juce::var() }, nullptr);

    juce::ValueTree deck("Deck");
    deck.setProperty("value", 0.75, nullptr);
    deck.appendChild(juce::ValueTree("Empty"), nullptr);
    root.appendChild(deck, nullptr);
    root.appendChild(juce::ValueTree("Sampler"), nullptr);
    return root;
}

juce::MemoryBlock bytesOf(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return out.getMemoryBlock();
}

juce::MemoryBlock bytes(std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
    {
        const auto byte = static_cast<juce::uint8>(v);
        block.append(&byte, 1);
    }
    return block;
}

juce::MemoryBlock nested(int depth)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < depth; ++i)
    {
        out.writeString("A");
        out.writeCompressedInt(0);
        out.writeCompressedInt(i + 1 < depth ? 1 : 0);
    }
    return out.getMemoryBlock();
}

// Runs the reader and checks that it refuses the data promptly.
void expectRefusedQuickly(const juce::MemoryBlock& data, const char* what,
                          const SafeValueTreeReader::Limits& limits = {})
{
    const auto started = std::chrono::steady_clock::now();
    juce::String error;
    const auto tree = SafeValueTreeReader::readFromData(data, &error, limits);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(tree.isValid()) << what;
    EXPECT_TRUE(error.isNotEmpty()) << what;
    EXPECT_LT(elapsed, std::chrono::milliseconds(100)) << what;
}
} // namespace

TEST(SafeValueTreeReader, GoodTreesReadBackUnchanged)
{
    const auto original = richTree();
    const auto data = bytesOf(original);
    juce::String error = "unset";
    const auto restored = SafeValueTreeReader::readFromData(data, &error);
    EXPECT_TRUE(restored.isEquivalentTo(original));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(bytesOf(restored), data);

    size_t length = 0;
    EXPECT_TRUE(SafeValueTreeReader::validate(data.getData(), data.getSize(), {}, &length).wasOk());
    EXPECT_EQ(length, data.getSize());

    // An invalid tree serialises to a valid stream of an invalid tree.
    const auto invalid = bytesOf(juce::ValueTree());
    EXPECT_TRUE(SafeValueTreeReader::validate(invalid.getData(), invalid.getSize()).wasOk());
    EXPECT_FALSE(SafeValueTreeReader::readFromData(invalid).isValid());
}

TEST(SafeValueTreeReader, StreamsAreLeftJustAfterEachTree)
{
    juce::MemoryOutputStream out;
    richTree().writeToStream(out);
    juce::ValueTree("Second").writeToStream(out);
    out.writeInt(1234);

    juce::MemoryInputStream in(out.getData(), out.getDataSize(), false);
    EXPECT_TRUE(SafeValueTreeReader::readFromStream(in).isEquivalentTo(richTree()));
    EXPECT_EQ(SafeValueTreeReader::readFromStream(in).getType().toString(), "Second");
    EXPECT_EQ(in.readInt(), 1234);
}

TEST(SafeValueTreeReader, GzipDataReadsBackAndABombIsRefused)
{
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream zip(compressed);
        richTree().writeToStream(zip);
    }
    EXPECT_TRUE(SafeValueTreeReader::readFromGZIPData(compressed.getData(), compressed.getDataSize())
                    .isEquivalentTo(richTree()));

    juce::MemoryOutputStream bomb;
    {
        juce::GZIPCompressorOutputStream zip(bomb);
        juce::ValueTree big("Big");
        big.setProperty("zeros", juce::MemoryBlock(4 * 1024 * 1024, true), nullptr);
        big.writeToStream(zip);
    }
    SafeValueTreeReader::Limits limits;
    limits.maxStreamBytes = 1024 * 1024;
    juce::String error;
    EXPECT_FALSE(SafeValueTreeReader::readFromGZIPData(bomb.getData(), bomb.getDataSize(), &error, limits).isValid());
    EXPECT_TRUE(error.contains("exceeds"));

    juce::MemoryInputStream compressedBomb(bomb.getData(), bomb.getDataSize(), false);
    juce::GZIPDecompressorInputStream unzipping(compressedBomb);
    EXPECT_FALSE(SafeValueTreeReader::readFromStream(unzipping, &error, limits).isValid());
    EXPECT_TRUE(error.contains("exceeds the data left")) << error;
}

TEST(SafeValueTreeReader, HostileCountsAreRefusedPromptly)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
        const char* reason;
    };
    const std::vector<Case> cases {
        // Type "A", then 0x7ffffff0 properties in 12 bytes: JUCE loops for minutes on this.
        { "huge property count", bytes({ 'A', 0, 4, 0xf0, 0xff, 0xff, 0x7f, 0, 0, 0, 0, 0 }), "property count" },
        { "huge child count", bytes({ 'A', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f, 'B', 0, 0, 0 }), "child count" },
        { "child count beyond the bytes left", bytes({ 'A', 0, 0, 1, 3, 'B', 0, 0, 0 }), "child count" },
        { "negative property count", bytes({ 'A', 0, 0x81, 1, 0 }), "negative property" },
        { "negative child count", bytes({ 'A', 0, 0, 0x81, 5 }), "negative child" },
        { "binary value claiming 2 GB", bytes({ 'A', 0, 1, 1, 'p', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8, 0, 0 }),
          "value size" },
        { "string longer than the data", bytes({ 'A', 0, 1, 1, 'p', 0, 1, 10, 5, 'x', 0, 0 }), "value size" },
        { "array claiming 2^31 elements", bytes({ 'A', 0, 1, 1, 'p', 0, 1, 7, 7, 4, 0xff, 0xff, 0xff, 0x7f, 0, 0 }),
          "array element" },
        { "malformed number", bytes({ 'A', 0, 5, 1, 1, 1, 1, 1, 0 }), "malformed" },
        { "property without a name", bytes({ 'A', 0, 1, 1, 0, 1, 2, 0 }), "without a name" },
        { "child without a type", bytes({ 'A', 0, 0, 1, 1, 0, 0, 0, 0 }), "without a type" },
        { "unterminated type", bytes({ 'A', 'B', 'C' }), "unterminated" },
        { "empty data", juce::MemoryBlock(), "no data" },
    };
    for (const auto& c : cases)
    {
        expectRefusedQuickly(c.data, c.what);
        const auto result = SafeValueTreeReader::validate(c.data.getData(), c.data.getSize());
        EXPECT_TRUE(result.getErrorMessage().contains(c.reason)) << c.what << ": " << result.getErrorMessage();
    }
}

TEST(SafeValueTreeReader, NestingIsLimited)
{
    expectRefusedQuickly(nested(200000), "200000 nested trees");

    SafeValueTreeReader::Limits limits;
    limits.maxDepth = 16;
    EXPECT_TRUE(SafeValueTreeReader::readFromData(nested(17), nullptr, limits).isValid()) << "depth 16 below the root";
    expectRefusedQuickly(nested(18), "one level too deep", limits);

    // Arrays nested inside a property value recurse in JUCE too.
    juce::MemoryOutputStream deepArray;
    deepArray.writeString("A");
    deepArray.writeCompressedInt(1);
    deepArray.writeString("p");
    for (int i = 0; i < 100000; ++i)
    {
        deepArray.writeCompressedInt(3);
        deepArray.writeByte(7);
        deepArray.writeCompressedInt(1);
    }
    deepArray.writeCompressedInt(0);
    deepArray.writeCompressedInt(0);
    expectRefusedQuickly(deepArray.getMemoryBlock(), "100000 nested arrays");

    limits.maxDepth = 128;
    limits.maxPropertiesPerTree = 3;
    juce::ValueTree wide("Wide");
    for (int i = 0; i < 4; ++i)
        wide.setProperty("p" + juce::String(i), i, nullptr);
    expectRefusedQuickly(bytesOf(wide), "too many properties", limits);
}

TEST(SafeValueTreeReader, EveryTruncationIsRefused)
{
    const auto data = bytesOf(richTree());
    for (size_t length = 0; length < data.getSize(); ++length)
        ASSERT_TRUE(SafeValueTreeReader::validate(data.getData(), length).failed()) << length;
}

TEST(SafeValueTreeReader, CorruptedBytesAreRefusedOrParsedExactlyAsJuceWould)
{
    // Whatever the damage, the reader answers promptly; what it accepts, JUCE parses to the same length.
    const auto original = bytesOf(richTree());
    juce::Random random(99);
    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock damaged(original);
        auto* raw = static_cast<juce::uint8*>(damaged.getData());
        for (int flips = 1 + random.nextInt(3); --flips >= 0;)
            raw[random.nextInt(static_cast<int>(damaged.getSize()))] = static_cast<juce::uint8>(random.nextInt(256));

        size_t length = 0;
        if (SafeValueTreeReader::validate(damaged.getData(), damaged.getSize(), {}, &length).failed())
            continue;
        juce::MemoryInputStream in(damaged.getData(), length, false);
        juce::ValueTree::readFromStream(in);
        ASSERT_EQ(static_cast<size_t>(in.getPosition()), length) << "round " << round;
    }
}
