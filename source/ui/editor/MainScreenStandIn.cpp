#include "ui/editor/MainScreenStandIn.h"

MainScreenStandIn::MainScreenStandIn() { setSize(defaultWidth, defaultHeight); }

void MainScreenStandIn::paint(juce::Graphics& g)
{
    refreshColors();
    g.fillAll(findColour(StyleSheet::backgroundColorId));
}
