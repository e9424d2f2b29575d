#pragma once

#include "framework/params/MidiParam.h"
#include "ui/toolkit/SyncRepaintComponent.h"

// A thin bar that shows the deck's "Scratch" speed target around normal speed: to the right when faster, to
// the left when slower or backwards, with the far ends compressed (a sixth of the width per unit near normal
// speed). Repainted from the display's vertical blank. Message thread.
class FreqBarDisplay : public SyncRepaintComponent
{
public:
    // On the deck's "Scratch" parameter, held weakly.
    explicit FreqBarDisplay(MidiParam* scratch);

    // The bar's signed length in sixths of the width for a "Scratch" value.
    static float barUnits(float value);

    void paint(juce::Graphics& g) override;

protected:
    void describeFrame(FrameSignature& frame) override { frame.add(readValue()); }

    // The parameter's plain value; not a number once the parameter has gone.
    virtual float readValue() const;

private:
    juce::WeakReference<MidiParam> param;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FreqBarDisplay)
};
