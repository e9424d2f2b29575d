#pragma once

#include "ui/effects/dynamics/BandedAudioLevelIndicators.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"

#include <memory>

class MBandCompressorProcessor;

// The multiband compressor's panel: three knobs down its left edge and the band rows, on which each band's
// threshold is shown and dragged. Message thread.
class MBandCompressorUI : public ColorShiftingComponent
{
public:
    // Gives the engine the makers of the MBandCompressorProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    static constexpr int naturalWidth = 400, naturalHeight = 200;

    explicit MBandCompressorUI(MBandCompressorProcessor* p);
    ~MBandCompressorUI() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    QV_Slider& getKnobA() noexcept { return *knobA; }
    QV_Slider& getKnobB() noexcept { return *knobB; }
    QV_Slider& getKnobC() noexcept { return *knobC; }
    BandedAudioLevelIndicators& getBandRows() noexcept { return *bandRows; }

private:
    MBandCompressorProcessor* processor;
    std::unique_ptr<QV_Slider> knobC, knobB, knobA;
    std::unique_ptr<BandedAudioLevelIndicators> bandRows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MBandCompressorUI)
};
