/*
 * Checks the embedded resource table and that its contents can be used. The first two tests
 * compare names, order, original file names and failed lookups; the others fetch bytes through
 * resource() and hand them to JUCE's image, SVG and font loaders.
 */
#include <gtest/gtest.h>

#include <CommonBinaryData.h>
#include "ui/toolkit/DisplayWindow.h" // JUCE's graphics classes, included without their warnings

namespace
{
// The lookup hash of the resource table: h = 31 h + c over the name's bytes as signed chars.
uint32_t nameHash(const char* name)
{
    // Unsigned arithmetic wraps modulo 2^32. For "ab" h goes 0, 97, then 31 * 97 + 98 = 3105.
    uint32_t h = 0;
    for (auto* c = name; *c != 0; ++c)
        h = 31u * h + (uint32_t) (int32_t) (signed char) *c;
    return h;
}

// An unknown name gives an empty block, so callers can check the size without handling a null
// pointer.
juce::MemoryBlock resource(const char* name)
{
    int size = -1;
    auto* data = CommonBinaryData::getNamedResource(name, size);
    return data != nullptr ? juce::MemoryBlock(data, (size_t) size) : juce::MemoryBlock();
}
} // namespace

TEST(CommonBinaryData, TableNamesEveryResourceInOrder)
{
    // Pairs of lookup name and original file name. The loop below compares by index, so a resource
    // added or moved in the table needs the same change here.
    const std::vector<std::pair<const char*, const char*>> expected {
        { "gmail_logo_jpg", "gmail_logo.jpg" },
        { "Quorvel_Logo_png", "Quorvel_Logo.png" },
        { "knob_track_svg", "knob_track.svg" },
        { "knob_svg", "knob.svg" },
        { "knob_highlights_svg", "knob_highlights.svg" },
        { "knob_highlights_rot_svg", "knob_highlights_rot.svg" },
        { "PoppinsSemiBold_ttf", "Poppins-SemiBold.ttf" },
        { "PoppinsSemiBoldItalic_ttf", "Poppins-SemiBoldItalic.ttf" },
    };

    // An assertion, because the loop indexes the table up to expected.size() and would run past
    // the end of a shorter one.
    ASSERT_EQ((size_t) CommonBinaryData::namedResourceListSize, expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_STREQ(CommonBinaryData::namedResourceList[i], expected[i].first);
        EXPECT_STREQ(CommonBinaryData::originalFilenames[i], expected[i].second);
        EXPECT_STREQ(CommonBinaryData::getNamedResourceOriginalFilename(expected[i].first), expected[i].second);
        EXPECT_GT(resource(expected[i].first).getSize(), 0u) << expected[i].first;
    }

    // The names hash apart, so the lookup by hash finds each one.
    std::set<uint32_t> hashes;
    // Equal hashes collapse into one entry of the set, so a collision leaves fewer than 8.
    for (const auto& entry : expected)
        hashes.insert(nameHash(entry.first));
    EXPECT_EQ(hashes.size(), expected.size());
}

TEST(CommonBinaryData, UnknownOrNullNamesGiveNothing)
{
    // "knob" is the start of several real names and "KNOB_SVG" differs from one only in case, so
    // the lookup has to match the whole name exactly.
    for (const char* name : { "missing_png", "", "knob", "KNOB_SVG" })
    {
        // Starts at -1 so that the 0 expected below must have been written by the call.
        int size = -1;
        EXPECT_EQ(CommonBinaryData::getNamedResource(name, size), nullptr) << name;
        EXPECT_EQ(size, 0) << name;
        EXPECT_EQ(CommonBinaryData::getNamedResourceOriginalFilename(name), nullptr) << name;
    }

    int size = -1;
    EXPECT_EQ(CommonBinaryData::getNamedResource(nullptr, size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(CommonBinaryData, ImagesDecodeAtTheirSizes)
{
    const auto logo = resource("Quorvel_Logo_png");
    const auto logoImage = juce::ImageFileFormat::loadFrom(logo.getData(), logo.getSize());
    EXPECT_TRUE(logoImage.isValid());
    EXPECT_TRUE(logoImage.hasAlphaChannel());

    const auto mail = resource("gmail_logo_jpg");
    EXPECT_TRUE(juce::ImageFileFormat::loadFrom(mail.getData(), mail.getSize()).isValid());

    // Name, width and height, the last two compared with the attributes of the SVG's root element.
    const std::vector<std::tuple<const char*, float, float>> svgs {
        { "knob_track_svg", 161.0f, 160.0f },
        { "knob_svg", 133.0f, 133.0f },
        { "knob_highlights_svg", 133.0f, 133.0f },
        { "knob_highlights_rot_svg", 133.0f, 133.0f },
    };

    for (const auto& [name, width, height] : svgs)
    {
        const auto xml = juce::XmlDocument::parse(resource(name).toString());
        ASSERT_NE(xml, nullptr) << name;
        EXPECT_DOUBLE_EQ(xml->getDoubleAttribute("width"), (double) width) << name;
        EXPECT_DOUBLE_EQ(xml->getDoubleAttribute("height"), (double) height) << name;

        // A document can parse and still draw nothing; empty bounds would show that.
        const auto drawable = juce::Drawable::createFromSVG(*xml);
        ASSERT_NE(drawable, nullptr) << name;
        EXPECT_FALSE(drawable->getDrawableBounds().isEmpty()) << name;
    }
}

TEST(CommonBinaryData, FontsLoadAsTypefaces)
{
    for (const char* name : { "PoppinsSemiBold_ttf", "PoppinsSemiBoldItalic_ttf" })
    {
        const auto data = resource(name);
        const auto typeface = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
        ASSERT_NE(typeface, nullptr) << name;

        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(juce::Font(typeface).withHeight(20.0f), "Vantorel", 0.0f, 0.0f);
        // One glyph for each of the 8 letters. In the bounding box call, -1 means all glyphs up to
        // the end.
        EXPECT_EQ(glyphs.getNumGlyphs(), 8) << name;
        EXPECT_GT(glyphs.getBoundingBox(0, -1, true).getWidth(), 40.0f) << name;
    }
}
