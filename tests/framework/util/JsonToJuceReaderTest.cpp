#include <gtest/gtest.h>

#include "framework/util/JsonToJuceReader.h"

namespace
{
juce::ValueTree read(const juce::String& text, bool& ok)
{
    juce::ValueTree tree("response");
    JsonToJuceReader reader;
    ok = reader.ReadJsonSynchronous(text, tree);
    return tree;
}

juce::String propertyNames(const juce::ValueTree& t)
{
    juce::StringArray names;
    for (int i = 0; i < t.getNumProperties(); ++i)
        names.add(t.getPropertyName(i).toString());
    return names.joinIntoString(",");
}
} // namespace

TEST(JsonToJuceReader, ObjectMembersComeOutLastFirstWithArraysAsChildren)
{
    bool ok = false;
    const auto t = read(R"({"a":1, "list":[{"x":"y"},5], "b":{"c":true}})", ok);
    ASSERT_TRUE(ok);

    ASSERT_EQ(t.getNumChildren(), 2);
    EXPECT_EQ(t.getChild(0).getType().toString(), "b");
    EXPECT_TRUE(t.getChild(0)["c"].isBool());
    EXPECT_TRUE(static_cast<bool>(t.getChild(0)["c"]));

    const auto list = t.getChild(1);
    EXPECT_EQ(list.getType().toString(), "list");
    ASSERT_EQ(list.getNumChildren(), 1);
    EXPECT_EQ(list.getChild(0).getType().toString(), "object");
    EXPECT_EQ(list.getChild(0)["x"].toString(), "y");
    EXPECT_TRUE(list["1"].isString());
    EXPECT_EQ(list["1"].toString(), "5");

    EXPECT_EQ(propertyNames(t), "a");
    EXPECT_TRUE(t["a"].isInt() || t["a"].isInt64());
    EXPECT_EQ(static_cast<int>(t["a"]), 1);
}

TEST(JsonToJuceReader, NestedArraysAndElementIndices)
{
    bool ok = false;
    const auto t = read("[[1,2],3]", ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(t.getNumChildren(), 1);
    const auto inner = t.getChild(0);
    EXPECT_EQ(inner.getType().toString(), "array");
    EXPECT_EQ(inner["0"].toString(), "1");
    EXPECT_EQ(inner["1"].toString(), "2");
    EXPECT_EQ(propertyNames(t), "1");
    EXPECT_EQ(t["1"].toString(), "3");
}

TEST(JsonToJuceReader, EmptyScalarAndInvalidText)
{
    struct Case
    {
        const char* text;
        bool ok;
    };
    for (const auto& c :
         { Case { "{}", true }, Case { "[]", true }, Case { "\"just text\"", true }, Case { "42", true },
           Case { "not json", false }, Case { "{\"a\":", false }, Case { "", false } })
    {
        juce::ValueTree tree("response");
        tree.setProperty("kept", 1, nullptr);
        JsonToJuceReader reader;
        EXPECT_EQ(reader.ReadJsonSynchronous(c.text, tree), c.ok) << c.text;
        EXPECT_EQ(tree.getNumProperties(), 1) << c.text;
        EXPECT_EQ(tree.getNumChildren(), 0) << c.text;
    }
}

TEST(JsonToJuceReader, WritesIntoTheCallersTreeAndReadObjectRefusesScalars)
{
    juce::ValueTree tree("response");
    auto alias = tree;
    JsonToJuceReader reader;
    ASSERT_TRUE(reader.ReadJsonSynchronous(R"({"error_message":"bad"})", tree));
    EXPECT_EQ(alias["error_message"].toString(), "bad");

    EXPECT_FALSE(reader.ReadObject(juce::var(3), tree, 0));
    EXPECT_TRUE(reader.ReadArray(juce::var(juce::Array<juce::var>()), tree, 0));
}

TEST(JsonToJuceReader, HostileNestingIsRefusedWithoutParsing)
{
    const auto deep = juce::String::repeatedString("[", 200000) + juce::String::repeatedString("]", 200000);
    bool ok = true;
    const auto t = read(deep, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(t.getNumChildren(), 0);

    // Brackets inside strings are text, not nesting.
    const auto quoted = "{\"s\":\"" + juce::String::repeatedString("[", 1000) + "\\\"\"}";
    const auto q = read(quoted, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(q["s"].toString().length(), 1001);

    const auto allowed = juce::String::repeatedString("[", JsonToJuceReader::maxNestingDepth)
                         + juce::String::repeatedString("]", JsonToJuceReader::maxNestingDepth);
    read(allowed, ok);
    EXPECT_TRUE(ok);
}

TEST(JsonToJuceReader, ThreadFormConvertsUnderTheGivenLock)
{
    juce::var parsed;
    ASSERT_TRUE(juce::JSON::parse(R"({"a":"b"})", parsed).wasOk());
    juce::ValueTree tree("response");
    juce::CriticalSection lock;
    JsonToJuceReader reader;
    reader.setLock(&lock);
    reader.setSource(parsed, tree);
    reader.startThread();
    ASSERT_TRUE(reader.waitForThreadToExit(2000));
    EXPECT_EQ(tree["a"].toString(), "b");
}
