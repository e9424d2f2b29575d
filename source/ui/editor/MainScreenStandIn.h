#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class EffectsReferencer;
class PadDetailsRow;

// What the main processor's editor shows until its main screen exists: a panel of the main screen's size
// in the frame's background colour, whose lower half, given the deck manager's focused item, is already the
// details row that shows the panels of whatever the user last focused.
class MainScreenStandIn : public ColorShiftingComponent
{
public:
    static constexpr int defaultWidth = 1100, defaultHeight = 370;

    explicit MainScreenStandIn(EffectsReferencer* focusedItem = nullptr);
    ~MainScreenStandIn() override;

    PadDetailsRow* getDetailsRow() const noexcept { return detailsRow.get(); }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    std::unique_ptr<PadDetailsRow> detailsRow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainScreenStandIn)
};
