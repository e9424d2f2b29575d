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
