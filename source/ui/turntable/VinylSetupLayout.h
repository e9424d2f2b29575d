#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/turntable/TT_DiscUI.h"
#include "ui/turntable/TT_FreqGraph.h"
#include "ui/turntable/VinylInAudioLevel.h"

class VinylAdaptor;

// The vinyl setup panel of a deck's vinyl adaptor: the input meter with its gain and gate, the noise- and
// control-filter switches with their tuning knobs, the deck's platter and its recent speed. It holds plain
// pointers to the adaptor and its deck and must not outlive them. Message thread.
class VinylSetupLayout : public ColorShiftingComponent
{
public:
    // The face of the two switches.
    static constexpr juce::uint32 switchColour = 0xff2e7d6b;
    static constexpr int rowKnobHeight = 50; // the bottom row's knobs, caption included
    static inline const juce::String inText { "IN" };

    explicit VinylSetupLayout(VinylAdaptor* adaptor);
    ~VinylSetupLayout() override;

    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    // The tuning controls that are children without a place of their own.
    QV_Slider cutoffKnob, rmsSizeKnob, avgSizeKnob, thresholdKnob, bendKnob;
    VinylInAudioLevel inputMeter;
    QV_Slider gainKnob;
    TT_DiscUI disc;
    TT_FreqGraph freqGraph;
    QV_Slider freqKnob, bwKnob;
    juce::TextButton controlFilterButton { "Control Filter" };
    juce::TextButton noiseFilterButton { "Noise Filter" };
    QV_Slider sharpnessKnob;

private:
    juce::Rectangle<int> inStrip() const;

    VinylAdaptor* const adaptor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VinylSetupLayout)
};
