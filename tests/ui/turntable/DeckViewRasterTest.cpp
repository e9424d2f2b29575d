#include "ui/turntable/DeckViewRaster.h"

#include <gtest/gtest.h>

namespace
{
// A back picture with opaque and translucent columns, and a glow-like layer of varying alpha over it.
juce::Image backPicture(int w, int h)
{
    juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt(x, y,
                             juce::Colour((juce::uint8)(x * 7), (juce::uint8)(y * 11), (juce::uint8)(x + y),
                                          (juce::uint8)(x % 3 == 0 ? 120 : 255)));
    return image;
}

juce::Image overLayer(int w, int h)
{
    juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt(x, y, juce::Colours::white.withAlpha((float) ((x * 5 + y * 3) % 40) / 255.0f));
    return image;
}
} // namespace

// Composing with the layer over the frame gives what composing and then blending the layer gives, in the wide
// and in the tall form, with an odd middle row or column left to the background and with an odd width (its
// last pixel outside the pairs the wide form composes together).
TEST(DeckViewRaster, ComposingWithALayerOverItEqualsBlendingTheLayerAfterwards)
{
    const auto ground = juce::Colour(0xff102030);
    for (const auto size :
         { juce::Point<int>(40, 21), juce::Point<int>(40, 20), juce::Point<int>(41, 21), juce::Point<int>(21, 40) })
    {
        const auto back = backPicture(size.x, size.y);
        const auto over = overLayer(size.x, size.y);
        juce::Image inOnePass(juce::Image::ARGB, size.x, size.y, false, juce::SoftwareImageType());
        juce::Image inTwo(juce::Image::ARGB, size.x, size.y, false, juce::SoftwareImageType());
        DeckViewRaster::composeMirrored(back, inOnePass, ground, &over);
        DeckViewRaster::composeMirrored(back, inTwo, ground);
        DeckViewRaster::blendImage(inTwo, over);
        int differing = 0;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                differing += inOnePass.getPixelAt(x, y) != inTwo.getPixelAt(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << size.toString();
        EXPECT_NE(inTwo.getPixelAt(size.x / 2, size.y / 2), juce::Colour()) << size.toString();
    }
}

// The RGB copy the view shows holds every pixel of the opaque frame, at widths below, at and past the four
// pixels copied together.
TEST(DeckViewRaster, AnOpaqueFrameCopiedToRGBKeepsEveryPixel)
{
    for (const int w : { 1, 4, 7, 41 })
    {
        const int h = 3;
        juce::Image frame(juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                frame.setPixelAt(x, y,
                                 juce::Colour((juce::uint8)(x * 37 + y), (juce::uint8)(x * 11 + 3 * y),
                                              (juce::uint8)(255 - x * 5), (juce::uint8) 255));
        juce::Image rgb(juce::Image::RGB, w, h, true, juce::SoftwareImageType());
        DeckViewRaster::copyOpaque(frame, rgb);
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                differing += rgb.getPixelAt(x, y) != frame.getPixelAt(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << w;
    }
}

// Under the envelope's top a pixel takes the paint blended over it as the renderer blends it, above the top it
// keeps what it had; with opaque and translucent paints (some neighbours both opaque), a sloped top and a width
// past one strip of columns and not a whole number of pixel pairs.
TEST(DeckViewRaster, UnderTheTopThePaintIsBlendedAndAboveItNothingChanges)
{
    const int w = 67, h = 30;
    const auto ground = backPicture(w, h);
    std::vector<float> tops((size_t) w + 1);
    for (int x = 0; x <= w; ++x)
        tops[(size_t) x] = 4.0f + 0.3f * (float) x;
    std::vector<DeckViewRaster::Paint> below((size_t) w);
    for (int x = 0; x < w; ++x)
        below[(size_t) x] = DeckViewRaster::Paint::of(juce::Colour((juce::uint8)(x * 9), 200, (juce::uint8)(255 - x),
                                                                   (juce::uint8)((x / 2) % 3 == 0 ? 255 : x * 3)));
    auto image = ground.createCopy();
    DeckViewRaster::CoverageUnder under;
    under.measure(tops.data(), w, h);
    DeckViewRaster::fillUnder(image, under, below.data(), nullptr);

    // Straight from the pixels: a translucent pixel read as a colour would come back rounded.
    const juce::Image::BitmapData before(ground, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData after(image, juce::Image::BitmapData::readOnly);
    const auto pixel = [](const juce::Image::BitmapData& d, int x, int y) {
        return *reinterpret_cast<const juce::PixelARGB*>(d.getPixelPointer(x, y));
    };
    int wrongUnder = 0, changedAbove = 0;
    for (int x = 0; x < w; ++x)
    {
        const auto& p = below[(size_t) x];
        const juce::PixelARGB paint((juce::uint8) p.a, (juce::uint8) p.r, (juce::uint8) p.g, (juce::uint8) p.b);
        for (int y = 0; y < h; ++y)
        {
            const auto was = pixel(before, x, y);
            const auto now = pixel(after, x, y);
            if ((float) y + 1.0f <= juce::jmin(tops[(size_t) x], tops[(size_t) x + 1]))
                changedAbove += now.getNativeARGB() != was.getNativeARGB() ? 1 : 0;
            else if ((float) y >= juce::jmax(tops[(size_t) x], tops[(size_t) x + 1]))
            {
                auto expected = was;
                expected.blend(paint);
                wrongUnder += now.getNativeARGB() != expected.getNativeARGB() ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(wrongUnder, 0);
    EXPECT_EQ(changedAbove, 0);
}

// A crossed pixel takes the paint weighted by the share of it under the top, sampled four times along the
// column: flat tops at fractions of a row, a slope across one row and a steep one across many. One
// measurement is kept through the cases, as the view keeps it from frame to frame, growing for the steep one.
TEST(DeckViewRaster, ACrossedPixelTakesThePaintByItsShareUnderTheTop)
{
    struct Case
    {
        float left, right;
        int row, alpha;
    };
    const Case cases[] = {
        { 4.25f, 4.25f, 4, 191 }, // 0.75 of the row under the top
        { 4.75f, 4.75f, 4, 63 },  // 0.25
        { 4.0f, 5.0f, 4, 127 },   // samples at 4.125 .. 4.875: half the row
        { 4.0f, 5.0f, 5, 255 },   // wholly under
        { 4.0f, 5.0f, 3, 0 },     // wholly above
        { 1.0f, 9.0f, 1, 0 },     // samples at 2, 4, 6 and 8: the top lies below row 1 at each
        { 1.0f, 9.0f, 2, 63 },    // above row 2 at one of them
        { 1.0f, 9.0f, 4, 127 },   // at two
        { 1.0f, 9.0f, 8, 255 },   // at all four
    };
    const int w = 3, h = 12;
    const std::vector<DeckViewRaster::Paint> paint((size_t) w, DeckViewRaster::Paint::of(juce::Colours::white));
    DeckViewRaster::CoverageUnder under;
    for (const auto& c : cases)
    {
        const std::vector<float> tops = { c.left, c.left, c.right, c.right };
        juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        under.measure(tops.data(), w, h);
        DeckViewRaster::fillUnder(image, under, paint.data(), nullptr);
        EXPECT_EQ(image.getPixelAt(1, c.row).getAlpha(), c.alpha) << c.left << " to " << c.right << ", row " << c.row;
    }
}

// The frame's light, taken from where the view starts in it, is blended over the copy inside the given areas
// as the renderer would blend it, and nowhere else; the light ends before the view's right edge here.
TEST(DeckViewRaster, TheCopyTakesTheLightOverItInsideTheGivenAreasOnly)
{
    const int w = 23, h = 9;
    juce::Image frame(juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            frame.setPixelAt(x, y, juce::Colour((juce::uint8)(x * 11), (juce::uint8)(y * 20), 90, (juce::uint8) 255));
    const auto light = overLayer(15, 30);
    const juce::Point<int> origin(-3, 5);
    const juce::Rectangle<int> areas[] = { { 0, 0, 9, 4 }, { 12, 2, 11, 5 } };
    juce::Image rgb(juce::Image::RGB, w, h, true, juce::SoftwareImageType());
    DeckViewRaster::copyOpaque(frame, rgb, &light, origin, areas, 2);

    const juce::Image::BitmapData lightData(light, juce::Image::BitmapData::readOnly);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            auto expected = frame.getPixelAt(x, y).getPixelARGB();
            const auto p = juce::Point<int>(x, y) + origin;
            const bool inside = areas[0].contains(x, y) || areas[1].contains(x, y);
            if (inside && light.getBounds().contains(p))
                expected.blend(*reinterpret_cast<const juce::PixelARGB*>(lightData.getPixelPointer(p.x, p.y)));
            expected.setAlpha(255);
            wrong += rgb.getPixelAt(x, y).getPixelARGB().getNativeARGB() != expected.getNativeARGB() ? 1 : 0;
        }
    EXPECT_EQ(wrong, 0);
}
