#pragma once

#include "ui/analysis/OscScope.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"

#include <memory>

class OverdriveProcessor;

// The overdrive's panel: the "Drive" bar at the left; the oscilloscope of the output over the "Fatten" and
// "Dist" knobs; the equaliser's own panel; the compressor's transfer curve with "Threshold" and "Ratio"
// along its sides, then "Post Gain" and "Mix". Message thread.
class OverdriveUI : public ColorShiftingComponent, public juce::Value::Listener
{
public:
    // Gives the engine the makers of the OverdriveProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    explicit OverdriveUI(OverdriveProcessor* processor);
    ~OverdriveUI() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void valueChanged(juce::Value&) override {}

    QV_Slider& getSlider(int index) { return *sliders[index]; }
    OscScope& getScope() noexcept { return scope; }
    juce::Component* getCurve() const noexcept { return curve.get(); }
    juce::Component* getEQPanel() const noexcept { return eqPanel.get(); }

private:
    OverdriveProcessor* processor;
    juce::OwnedArray<QV_Slider> sliders;
    OscScope scope;
    std::unique_ptr<juce::Component> curve, eqPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OverdriveUI)
};
