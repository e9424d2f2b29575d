#include "framework/state/ValueTreeReader.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock bytesOf(std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
    {
        const auto c = static_cast<char>(v);
        block.append(&c, 1);
    }
    return block;
}

juce::MemoryBlock serialise(const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    tree.writeToStream(out);
    return block;
}
} // namespace

TEST(ValueTreeReader, ReadsWhatJuceWrites)
{
    juce::ValueTree tree("state");
    tree.setProperty("name", "x", nullptr);
    tree.setProperty("list", juce::Array<juce::var> { 1, 2.5, "three" }, nullptr);
    juce::MemoryBlock blob("abc", 3);
    tree.setProperty("blob", blob, nullptr);
    tree.appendChild(juce::ValueTree("child"), nullptr);

    const auto read = ValueTreeReader::read(serialise(tree));
    EXPECT_TRUE(read.isEquivalentTo(tree));
}

TEST(ValueTreeReader, RefusesCountsBeyondTheData)
{
    const juce::MemoryBlock cases[] = {
        bytesOf({ 't', 0, 4, 0xf0, 0xff, 0xff, 0x7f, 'a', 0, 0, 0 }),        // 0x7ffffff0 properties
        bytesOf({ 't', 0, 0, 4, 0xf0, 0xff, 0xff, 0x7f, 'c', 0 }),           // huge child count
        bytesOf({ 't', 0, 1, 'p', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8 }),         // a 2 GB binary property
        bytesOf({ 't', 0, 1, 'p', 0, 1, 9, 7, 4, 0xff, 0xff, 0xff, 0x7f }),   // a 2-billion-entry array
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ValueTreeReader::read(c).isValid());

    EXPECT_FALSE(ValueTreeReader::read(nullptr, 0).isValid());
}

TEST(ValueTreeReader, RefusesDeepNesting)
{
    juce::ValueTree root("n");
    auto node = root;
    for (int i = 0; i < ValueTreeReader::maxDepth + 5; ++i)
    {
        juce::ValueTree child("n");
        node.appendChild(child, nullptr);
        node = child;
    }
    EXPECT_FALSE(ValueTreeReader::read(serialise(root)).isValid());
}

TEST(ValueTreeReader, TruncatedDataReadsAsFarAsItGoes)
{
    juce::ValueTree tree("state");
    for (int i = 0; i < 20; ++i)
        tree.appendChild(juce::ValueTree("c" + juce::String(i)), nullptr);
    auto data = serialise(tree);
    data.setSize(data.getSize() / 2);
    const auto read = ValueTreeReader::read(data);
    EXPECT_TRUE(read.hasType("state"));
    EXPECT_LT(read.getNumChildren(), 20);
}
