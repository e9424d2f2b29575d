/*
 * Checks the style sheet's icons by reading their paths and fills instead of comparing pictures.
 * The helpers split a path into its parts or find where its top or bottom lies, and the tests use
 * them to judge filter shapes and fader knobs. Other tests cover the icon table, the colours taken
 * from the palette, and the two icons whose shape changes with each build.
 */
#include <gtest/gtest.h>

#include <set>

#include "ui/toolkit/StyleSheet.h"

namespace
{
// The bounds of each sub-path of a path, in order.
std::vector<juce::Rectangle<float>> subPathBounds(const juce::Path& path)
{
    std::vector<juce::Rectangle<float>> bounds;
    juce::Path current;
    // Stores the bounds of the sub-path gathered so far and starts afresh. An empty one is
    // dropped, so the call before the first sub-path adds nothing.
    auto flush = [&] {
        if (! current.isEmpty())
            bounds.push_back(current.getBounds());
        current.clear();
    };
    // Only straight segments are collected; curves are skipped, so the bounds are right only for
    // paths made of lines.
    for (juce::Path::Iterator it(path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
        {
            flush();
            current.startNewSubPath(it.x1, it.y1);
        }
        else if (it.elementType == juce::Path::Iterator::lineTo)
            current.lineTo(it.x1, it.y1);
        else if (it.elementType == juce::Path::Iterator::closePath)
            current.closeSubPath();
    }
    // No new sub-path follows the last one, so it has to be stored here.
    flush();
    return bounds;
}

// The heights of the faders' knobs: the short horizontal strips among the long vertical ones.
std::vector<float> knobHeights(const juce::DrawablePath& faders)
{
    std::vector<float> heights;
    for (const auto& b : subPathBounds(faders.getPath()))
        if (b.getWidth() > b.getHeight())
            heights.push_back(b.getCentreY());
    return heights;
}

// The mean x of the points (ends of lines and curves) at a path's top or bottom.
float meanXOfExtreme(const juce::Path& path, bool highest)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it(path); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back({ it.x1, it.y1 });
        else if (it.elementType == juce::Path::Iterator::cubicTo)
            points.push_back({ it.x3, it.y3 });
    }
    // Path coordinates grow downwards, so the highest point has the smallest y.
    const auto bounds = path.getBounds();
    const auto y = highest ? bounds.getY() : bounds.getBottom();
    float sum = 0.0f;
    int count = 0;
    for (auto p : points)
        if (std::abs(p.y - y) < 0.01f)
        {
            sum += p.x;
            ++count;
        }
    return count > 0 ? sum / static_cast<float>(count) : -1.0f;
}

juce::Colour strokeColour(const juce::DrawablePath& icon) { return icon.getStrokeFill().colour; }
juce::Colour fillColour(const juce::DrawablePath& icon) { return icon.getFill().colour; }
} // namespace

TEST(StyleSheetIcons, OneHundredAndFiveNamedIconsInMemberOrderAllDrawn)
{
    StyleSheet sheet;
    const auto& table = StyleSheet::getIconTable();
    // Asserted first, since the fixed indexes below would run past the end of a shorter table.
    ASSERT_EQ(table.size(), 105u);
    EXPECT_STREQ(table.front().name, "onOffIcon");
    EXPECT_STREQ(table[8].name, "playIcon");
    EXPECT_STREQ(table[61].name, "addIcon");
    EXPECT_STREQ(table[95].name, "lowPassIcon");
    EXPECT_STREQ(table.back().name, "peakNotchWidthIcon");

    std::set<juce::String> names;
    const juce::DrawablePath* previous = nullptr;
    for (const auto& entry : table)
    {
        // Each entry holds a pointer to a member, applied here to this sheet. Members declared
        // later have higher addresses, so rising addresses show that the table follows the order
        // of declaration.
        const auto* icon = &(sheet.*entry.icon);
        // The insertion reports false for a name that is already in the set, which catches
        // duplicates.
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        EXPECT_TRUE(previous == nullptr || icon > previous) << entry.name << " is out of member order";
        EXPECT_FALSE(icon->getPath().getBounds().isEmpty()) << entry.name;
        previous = icon;
    }
}

TEST(StyleSheetIcons, PaletteIconsFollowANewBaseWhileNamedColourIconsKeepTheirs)
{
    StyleSheet sheet;
    sheet.buildColors(juce::Colours::white);
    const auto& p = sheet.getPalette();
    // If the new text colour equalled the default one, the checks below would pass even with icons
    // that had not been recoloured.
    ASSERT_NE(p.text, StyleSheet::buildPalette(StyleSheet::defaultBaseColour()).text);

    for (auto* icon : { &sheet.pauseIcon, &sheet.removeIcon, &sheet.addIcon, &sheet.loopPlainIcon, &sheet.blockedIcon })
        EXPECT_EQ(strokeColour(*icon), p.text);
    EXPECT_EQ(fillColour(sheet.addIcon), p.text);
    EXPECT_EQ(fillColour(sheet.shareIcon), p.background);
    EXPECT_EQ(strokeColour(sheet.rampIcon), p.raised);

    // The filter shapes fade out at both ends and carry the text colour between.
    for (auto* icon : { &sheet.lowPassIcon, &sheet.highPassIcon, &sheet.peakIcon, &sheet.notchIcon, &sheet.lowShelfIcon,
                        &sheet.highShelfIcon, &sheet.peakNotchIcon, &sheet.peakWidthIcon, &sheet.notchWidthIcon,
                        &sheet.peakNotchWidthIcon })
    {
        // The gradient pointer is null for a plain colour, so it is asserted before its stops are
        // read.
        const auto* stroke = icon->getStrokeFill().gradient.get();
        const auto* fill = icon->getFill().gradient.get();
        ASSERT_NE(stroke, nullptr);
        ASSERT_NE(fill, nullptr);
        ASSERT_EQ(stroke->getNumColours(), 4);
        ASSERT_EQ(fill->getNumColours(), 4);
        // Stops 1 and 2 are the inner ones; 0 and 3 are the ends, where the stroke must be fully
        // transparent.
        for (int stop : { 1, 2 })
        {
            EXPECT_EQ(stroke->getColour(stop), p.text);
            EXPECT_EQ(fill->getColour(stop), p.text.withAlpha(0.33f));
        }
        for (int end : { 0, 3 })
            EXPECT_EQ(stroke->getColour(end).getAlpha(), 0);
    }

    EXPECT_EQ(strokeColour(sheet.playIcon), juce::Colours::green);
    EXPECT_EQ(fillColour(sheet.playIcon), juce::Colours::darkgreen);
    EXPECT_EQ(strokeColour(sheet.recordOnIcon), juce::Colours::darkred);
}

TEST(StyleSheetIcons, FilterShapesRiseWhereTheirFilterPasses)
{
    StyleSheet sheet;
    enum Where
    {
        left,
        centre,
        right
    };
    struct Case
    {
        const char* name;
        const juce::DrawablePath& icon;
        bool highest;
        Where where;
    };
    const Case cases[] = {
        { "high pass", sheet.highPassIcon, true, right },   { "low pass", sheet.lowPassIcon, true, left },
        { "high shelf", sheet.highShelfIcon, true, right }, { "low shelf", sheet.lowShelfIcon, true, left },
        { "peak", sheet.peakIcon, true, centre },           { "notch", sheet.notchIcon, false, centre },
    };
    for (const auto& c : cases)
    {
        const auto x = meanXOfExtreme(c.icon.getPath(), c.highest);
        // The shapes are 30 wide, so their middle is x = 15, and anything from 14 to 16 counts as
        // centre.
        const auto found = x < 14.0f ? left : (x > 16.0f ? right : centre);
        EXPECT_EQ(found, c.where) << c.name << " at x " << x;
        EXPECT_FLOAT_EQ(c.icon.getPath().getBounds().getWidth(), 30.0f) << c.name;
    }

    // The combined shape hangs the notch one drawn peak below the peak.
    EXPECT_NEAR(sheet.peakNotchIcon.getPath().getBounds().getHeight(),
                20.0f + std::round(sheet.peakIcon.getDrawableBounds().getHeight()), 0.01f);
}

TEST(StyleSheetIcons, FaderKnobsSitAtWholeUnitsFromTwoToSeventeenAndMoveWithEachBuild)
{
    StyleSheet sheet;
    std::set<std::vector<float>> layouts;
    // The positions vary between builds, so a single comparison could meet the same layout twice.
    // Over 20 builds the set needs only two different layouts to pass.
    for (int build = 0; build < 20; ++build)
    {
        sheet.buildIcons();
        const auto knobs = knobHeights(sheet.fadersIcon);
        ASSERT_EQ(knobs.size(), 4u);
        for (auto k : knobs)
        {
            EXPECT_EQ(k, std::floor(k));
            EXPECT_GE(k, 2.0f);
            EXPECT_LE(k, 17.0f);
        }
        layouts.insert(knobs);
    }
    EXPECT_GT(layouts.size(), 1u);
}

TEST(StyleSheetIcons, NoiseAlwaysSpansTwoHundredByOneHundred)
{
    StyleSheet sheet;
    std::set<float> firstPoints;
    for (int build = 0; build < 20; ++build)
    {
        sheet.buildIcons();
        const auto bounds = sheet.noiseIcon.getPath().getBounds();
        EXPECT_FLOAT_EQ(bounds.getX(), 0.0f);
        EXPECT_FLOAT_EQ(bounds.getY(), 0.0f);
        EXPECT_FLOAT_EQ(bounds.getWidth(), 200.0f);
        EXPECT_FLOAT_EQ(bounds.getHeight(), 100.0f);
        juce::Path::Iterator it(sheet.noiseIcon.getPath());
        // The first step lands on the starting point and the second on the element after it, whose
        // y is what should vary between builds.
        it.next();
        it.next();
        firstPoints.insert(it.y1);
    }
    EXPECT_GT(firstPoints.size(), 1u);
}
