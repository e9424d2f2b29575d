/*
 * Checks an image effect that fades a picture's edges with a cached mask. The corner size and the
 * scaling of a single pixel are tested as plain arithmetic, then the whole effect is run on an
 * opaque picture.
 */
#include <gtest/gtest.h>

#include "ui/toolkit/EdgeFadeFilter.h"

TEST(EdgeFadeFilter, CornerIsTheFadeShareOfTheShorterSideUpToFortyPixels)
{
    // 3% of the shorter side, 50, is 1.5 and is cut to 1; 3% of 2000 is 60 and is held at 40.
    EXPECT_EQ(EdgeFadeFilter::cornerSizeFor(100, 50, 0.03f), 1);
    EXPECT_EQ(EdgeFadeFilter::cornerSizeFor(2000, 2000, 0.03f), 40);
}

TEST(EdgeFadeFilter, MaskValuesScaleEveryPremultipliedChannel)
{
    const juce::PixelARGB pixel(200, 100, 50, 255);
    const auto masked = [&](juce::uint8 m) { return EdgeFadeFilter::applyMask(pixel, m); };

    EXPECT_EQ(masked(255).getNativeARGB(), pixel.getNativeARGB());
    EXPECT_EQ(masked(0).getNativeARGB(), 0u);
    const auto half = masked(128);
    // The mask value plus one is used over 256, so 255 changes nothing. At 128, alpha becomes 200
    // * 129 / 256, cut to 100.
    EXPECT_EQ(half.getAlpha(), (200 * 129) >> 8);
    EXPECT_EQ(half.getRed(), (100 * 129) >> 8);
    EXPECT_EQ(half.getGreen(), (50 * 129) >> 8);
    EXPECT_EQ(half.getBlue(), (255 * 129) >> 8);
}

TEST(EdgeFadeFilter, AnOpaquePictureKeepsItsCentreAndLosesItsCorners)
{
    EdgeFadeFilter filter;
    juce::Image picture(juce::Image::ARGB, 200, 100, true);
    picture.clear(picture.getBounds(), juce::Colours::orange);

    juce::Image out(juce::Image::ARGB, 200, 100, true);
    {
        // The graphics context is closed before the pixels are read.
        juce::Graphics g(out);
        filter.applyEffect(picture, g, 1.0f, 0.3f); // alpha and scale are not applied
    }
    EXPECT_EQ(out.getPixelAt(100, 50), juce::Colours::orange);
    EXPECT_LT(out.getPixelAt(0, 0).getFloatAlpha(), 0.1f);
    EXPECT_EQ(filter.getMaskCache().getWidth(), 200);

    // A new size rebuilds the mask; an empty picture draws nothing and does not fail.
    juce::Image empty;
    juce::Graphics g(out);
    filter.applyEffect(empty, g, 1.0f, 1.0f);
    EXPECT_EQ(out.getPixelAt(100, 50), juce::Colours::orange);
}
