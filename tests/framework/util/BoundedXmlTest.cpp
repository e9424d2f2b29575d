#include "framework/util/BoundedXml.h"

#include <gtest/gtest.h>

TEST(BoundedXml, NestingCountsElementsOnly)
{
    const std::pair<const char*, int> cases[] = {
        { "<a/>", 1 },
        { "<?xml version=\"1.0\"?><a><b/><b></b></a>", 2 },
        { "<a><b><c x=\"1>2\" y='/>'/></b></a>", 3 },
        { "<a><!-- <b><c><d> --><![CDATA[<b><c><d>]]></a>", 1 },
        { "<!DOCTYPE a><a>1 &lt; 2</a>", 1 },
        { "<a><b><c>", 3 },
        { "</a></a><a>", 1 },
    };
    for (const auto& [text, depth] : cases)
        EXPECT_EQ(measureXmlNesting(text), depth) << text;
}

TEST(BoundedXml, FilesPastTheLimitsAreRefusedBeforeParsing)
{
    const auto file = juce::File::createTempFile(".xml");
    const auto read = [&](const juce::String& text, juce::int64 maxBytes, int maxDepth) {
        file.replaceWithText(text);
        return parseBoundedXmlFile(file, maxBytes, maxDepth);
    };

    EXPECT_NE(read("<a><b/></a>", 100, 2), nullptr);
    EXPECT_EQ(read("<a><b/></a>", 10, 2), nullptr) << "too large";
    EXPECT_EQ(read("<a><b/></a>", 100, 1), nullptr) << "too deep";
    // Deep enough to overflow the stack of JUCE's recursive reader.
    EXPECT_EQ(read(juce::String::repeatedString("<a>", 300000), 1 << 20, 64), nullptr);
    EXPECT_EQ(read("<a><b></a>", 100, 8), nullptr) << "not well-formed";
    file.deleteFile();
    EXPECT_EQ(parseBoundedXmlFile(file, 100, 8), nullptr) << "missing";
}
