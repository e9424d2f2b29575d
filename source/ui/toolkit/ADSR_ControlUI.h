#pragma once

#include "modulation/sources/ADSRMod.h"
#include "ui/toolkit/ADSR_GenGraph.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"

// The compact "Envelope" panel: the envelope graph on top and the knobs A, D, S and R below. "D" and "S"
// are enabled exactly while the envelope has its decay and sustain. Message thread.
class ADSR_ControlUI : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    static constexpr int tallPanelHeight = 111;

    explicit ADSR_ControlUI(ADSRMod* envelope);
    ~ADSR_ControlUI() override;

    void setADSR(ADSRMod* envelope);

    void paint(juce::Graphics&) override {}
    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

    ADSR_GenGraph& getGraph() noexcept { return graph; }
    QV_Slider& getKnob(int index) { return *knobs[juce::jlimit(0, 3, index)]; }

private:
    static std::array<MidiParam*, 4> paramsOf(ADSRMod* envelope);
    void followSwitch();

    juce::OwnedArray<QV_Slider> knobs;
    ADSR_GenGraph graph;
    // Weak: a panel may outlive its source, and then draws nothing.
    juce::WeakReference<ADSRMod> envelope;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ADSR_ControlUI)
};
