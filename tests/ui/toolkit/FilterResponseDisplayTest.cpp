#include "ui/toolkit/FilterResponseDisplay.h"

#include <gtest/gtest.h>

TEST(FilterResponseDisplay, ALowPassCurveStartsOnTheZeroLineAndFallsToTheBottom)
{
    CreativeFilter filter;
    filter.prepare({ 48000.0, 512, 2 });
    filter.setFilterType(LP);
    filter.setCutoff(1000.0f);
    filter.setOrder(48.0f);

    FilterResponseDisplay display;
    const juce::Rectangle<float> area(10.0f, 20.0f, 200.0f, 100.0f);
    display.updatePath(filter, 48000.0f, area);

    const auto bounds = display.responsePath.getBounds();
    EXPECT_NEAR(bounds.getX(), area.getX(), 0.01f);
    EXPECT_NEAR(bounds.getRight(), area.getRight(), 0.01f);
    EXPECT_GE(bounds.getY(), area.getY());

    // Left of the cutoff the curve lies on 0 dB, the middle of a -24 .. +24 dB area; at 20 kHz it is
    // clipped to the bottom.
    EXPECT_NEAR(display.responsePath.getPointAlongPath(0.0f).y, area.getCentreY(), 1.0f);
    EXPECT_NEAR(bounds.getBottom(), area.getBottom(), 0.01f);
}
