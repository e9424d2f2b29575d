/*
 * Fills the panel with the background colour and, when given a focused item, keeps a details row
 * across its lower half.
 */
#include "ui/editor/MainScreenStandIn.h"

#include "ui/rack/PadDetailsRow.h"

MainScreenStandIn::MainScreenStandIn(EffectsReferencer* focusedItem)
{
    if (focusedItem != nullptr)
    {
        detailsRow = std::make_unique<PadDetailsRow>(focusedItem);
        addAndMakeVisible(*detailsRow);
    }
    // Comes after the row is made, so that the resized() it triggers can place it.
    setSize(defaultWidth, defaultHeight);
}

MainScreenStandIn::~MainScreenStandIn() = default;

void MainScreenStandIn::resized()
{
    if (detailsRow == nullptr)
        return;
    detailsRow->setBounds(0, getHeight() / 2, getWidth(), getHeight() / 2);
    detailsRow->toFront(false);
    detailsRow->getResizeCorner().setVisible(false);
}

void MainScreenStandIn::paint(juce::Graphics& g)
{
    refreshColors();
    g.fillAll(findColour(StyleSheet::backgroundColorId));
}
