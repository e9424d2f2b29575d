/*
 * Checks the conversion between a frequency and a 0 to 1 position on a mel scale, the snapping
 * range for buttons, and the lists of file extensions. The mel conversion exists both as plain
 * functions and as a range object, and the two are held to the same values.
 */
#include <gtest/gtest.h>

#include "framework/util/FileExtensions.h"
#include "framework/util/ValueRanges.h"

TEST(MelRange, SkewPutsEightHundredHertzInTheMiddle)
{
    // The skew is the exponent that moves 800 Hz to the middle: (858.927 - 31.748) / (3816.914 -
    // 31.748) = 0.2185, and 0.2185 to the power 0.45577 is 0.5.
    EXPECT_FLOAT_EQ(melSkew, 0.45577088f);
    EXPECT_NEAR(minMel, 31.748, 0.001);
    EXPECT_NEAR(maxMel, 3816.914, 0.001);
    EXPECT_NEAR(midMel, 858.927, 0.001);

    EXPECT_NEAR(convertSpectrumNormalized_Mel(20.0f, 20000.0f, 800.0f), 0.5f, 1.0e-6f);
    EXPECT_FLOAT_EQ(convertSpectrumNormalized_Mel(20.0f, 20000.0f, 20.0f), 0.0f);
    EXPECT_FLOAT_EQ(convertSpectrumNormalized_Mel(20.0f, 20000.0f, 20000.0f), 1.0f);
    EXPECT_FLOAT_EQ(convertSpectrumNormalized_Mel(20.0f, 20000.0f, 5.0f), 0.0f);
    EXPECT_FLOAT_EQ(convertSpectrumNormalized_Mel(20.0f, 20000.0f, 48000.0f), 1.0f);
}

TEST(MelRange, ConversionsInvertEachOtherAndClamp)
{
    for (float hz : { 20.0f, 55.0f, 440.0f, 800.0f, 1000.0f, 4321.0f, 19999.0f })
    {
        // The limits are passed as 0 here, yet the results still span 20 to 20000 Hz.
        const auto v = convertSpectrumNormalized_Mel(0.0f, 0.0f, hz);
        // The tolerance grows with the frequency, from 0.0002 Hz at 20 Hz to about 0.2 Hz at the
        // top, as float precision does.
        EXPECT_NEAR(convertSpectrumFullRange_Mel(0.0f, 0.0f, v), hz, hz * 1.0e-5f) << hz;
    }

    EXPECT_NEAR(convertSpectrumFullRange_Mel(0.0f, 0.0f, 0.5f), 800.0f, 0.01f);
    EXPECT_NEAR(convertSpectrumFullRange_Mel(0.0f, 0.0f, -1.0f), 20.0f, 1.0e-3f);
    EXPECT_NEAR(convertSpectrumFullRange_Mel(0.0f, 0.0f, 2.0f), 20000.0f, 0.1f);

    EXPECT_NEAR(AudioSpectrumMel.convertFrom0to1(0.5f), 800.0f, 0.01f);
    EXPECT_NEAR(AudioSpectrumMel.convertTo0to1(800.0f), 0.5f, 1.0e-6f);
    EXPECT_FLOAT_EQ(AudioSpectrumMel.interval, 0.1f);
    // Legal values are 0.1 Hz apart, so 440.04 goes down to 440.0.
    EXPECT_NEAR(AudioSpectrumMel.snapToLegalValue(440.04f), 440.0f, 1.0e-3f);

    // Frequency increases monotonically across the range.
    float previous = 0.0f;
    for (int i = 0; i <= 100; ++i)
    {
        const auto hz = AudioSpectrumMel.convertFrom0to1((float) i / 100.0f);
        EXPECT_GT(hz, previous);
        previous = hz;
    }
}

TEST(ButtonRange, SnapsToItsEnds)
{
    EXPECT_EQ(buttonSnap(0.0f, 1.0f, 0.49f), 0.0f);
    // The exact middle goes to the upper end.
    EXPECT_EQ(buttonSnap(0.0f, 1.0f, 0.5f), 1.0f);
    EXPECT_EQ(buttonRange.snapToLegalValue(0.7f), 1.0f);
    EXPECT_EQ(buttonRange.snapToLegalValue(0.2f), 0.0f);
    // Converting to a position doesn't snap; 0.25 stays as it is.
    EXPECT_FLOAT_EQ(buttonRange.convertTo0to1(0.25f), 0.25f);
}

TEST(FileExtensions, ListsInLookupOrder)
{
    EXPECT_EQ(audio_exts, juce::StringArray({ ".wav", ".aif", ".aiff", ".flac", ".mp3" }));
    EXPECT_EQ(image_exts, juce::StringArray({ ".jpg", ".jpeg", ".png" }));
}
