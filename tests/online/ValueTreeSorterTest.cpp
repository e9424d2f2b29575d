/*
 * Checks the order that the sorter gives to trees by one or two of their text properties. Single
 * comparisons are tried first, each in both directions, and then a long list is sorted and its
 * neighbours compared with the same sorter.
 */
#include "online/ValueTreeSorter.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// An empty artist leaves the property out altogether instead of storing empty text.
juce::ValueTree node(const juce::String& title, const juce::String& artist = {})
{
    juce::ValueTree tree("clip");
    tree.setProperty("title", title, nullptr);
    if (artist.isNotEmpty())
        tree.setProperty("artist", artist, nullptr);
    return tree;
}

// Reduces a result to -1, 0 or 1, since a comparison promises only its sign and not its size.
int sign(int r) { return (r > 0) - (r < 0); }
} // namespace

TEST(ValueTreeSorter, ComparesNaturallyIgnoringCaseThenByTheSecondKey)
{
    struct Case
    {
        juce::ValueTree a, b;
        int expected;
    };
    const ValueTreeSorter byTitle("title"), byArtistThenTitle("artist", "title");
    // Digits compare as numbers, so 2 comes before 10. A tree without a title comes before any
    // title, while an invalid tree ties with a titled one.
    const std::vector<Case> byTitleCases {
        { node("Loop 2"), node("Loop 10"), -1 },
        { node("loop two"), node("LOOP TWO"), 0 },
        { node("9"), node("9.5"), -1 },
        { node("9.5"), node("10"), -1 },
        { juce::ValueTree("clip"), node("a"), -1 },
        { node("a"), juce::ValueTree("clip"), 1 },
        { juce::ValueTree(), node("a"), 0 },
    };
    for (const auto& c : byTitleCases)
    {
        SCOPED_TRACE(c.a["title"].toString() + " / " + c.b["title"].toString());
        EXPECT_EQ(sign(byTitle.compareElements(c.a, c.b)), c.expected);
        // Swapping the two sides must flip the sign, or a sort could not rely on the comparison.
        EXPECT_EQ(sign(byTitle.compareElements(c.b, c.a)), -c.expected);
    }
    EXPECT_LT(byArtistThenTitle.compareElements(node("B", "Ann"), node("C", "Ann")), 0);
    EXPECT_GT(byArtistThenTitle.compareElements(node("A", "Bob"), node("C", "Ann")), 0);
    // Without a second key the titles B and C do not count, and equal artists tie.
    EXPECT_EQ(ValueTreeSorter("artist").compareElements(node("B", "Ann"), node("C", "Ann")), 0);
}

TEST(ValueTreeSorter, SortsManyTreesSomeWithoutPropertiesIntoOrder)
{
    juce::ValueTree list("Samples");
    std::mt19937 random(7);
    // Every fifth tree has no title, 400 in all. The other 1600 share at most 300 titles, so many
    // tie, and the fixed seed makes each run the same.
    for (int i = 0; i < 2000; ++i)
        list.appendChild(i % 5 == 0 ? juce::ValueTree("clip") : node("Loop " + juce::String(random() % 300)), nullptr);

    ValueTreeSorter sorter("title");
    list.sort(sorter, nullptr, false);
    ASSERT_EQ(list.getNumChildren(), 2000);
    // Comparing neighbours is enough, as the order carries over from pair to pair.
    for (int i = 1; i < list.getNumChildren(); ++i)
        ASSERT_LE(sorter.compareElements(list.getChild(i - 1), list.getChild(i)), 0) << i;
    EXPECT_EQ(list.getChild(0).getNumProperties(), 0); // no title reads as empty text, first
}
