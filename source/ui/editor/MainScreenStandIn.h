#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

// What the main processor's editor shows until its main screen exists: a panel of the main screen's size
// in the frame's background colour.
class MainScreenStandIn : public ColorShiftingComponent
{
public:
    static constexpr int defaultWidth = 1100, defaultHeight = 370;

    MainScreenStandIn();
    void paint(juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainScreenStandIn)
};
