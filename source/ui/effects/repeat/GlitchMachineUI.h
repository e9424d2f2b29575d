#pragma once

#include "ui/effects/filters/FilterGraph.h"
#include "ui/effects/repeat/ChanceSequenceUI.h"
#include "ui/effects/repeat/StutterViewer.h"
#include "ui/meters/AudioLevelIndicator.h"
#include "ui/toolkit/ADSR_ControlUI.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/WaveGeneratorGraph.h"

#include <memory>

class GlitchProcessor;

// The glitch machine's panel: the recording ring over the step pattern in the left column with the repeat
// and pitch knobs below, the dry ("Thru") and wet ("Glitches") meters at the edges, and in the right column
// the graph of the filter's locked LFO, the filter's response graph and the envelope. Message thread.
class GlitchMachineUI : public ColorShiftingComponent, public juce::SettableTooltipClient, public juce::ChangeListener
{
public:
    // Gives the engine the makers of the GlitchProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    explicit GlitchMachineUI(GlitchProcessor* processor);
    ~GlitchMachineUI() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}

    StutterViewer& getRingView() noexcept { return ringView; }
    ChanceSequenceUI& getSequenceView() noexcept { return sequenceView; }
    AudioLevelIndicator& getDryMeter() noexcept { return dryMeter; }
    AudioLevelIndicator& getWetMeter() noexcept { return wetMeter; }
    FilterGraph& getFilterGraph() noexcept { return *filterGraph; }
    WaveGeneratorGraph& getLfoGraph() noexcept { return *lfoGraph; }
    ADSR_ControlUI& getEnvelopePanel() noexcept { return envelopePanel; }
    QV_Slider& getSlider(int index) { return *sliders[index]; }
    int getNumSliders() const noexcept { return sliders.size(); }

private:
    GlitchProcessor* processor;
    StutterViewer ringView;
    ChanceSequenceUI sequenceView;
    AudioLevelIndicator dryMeter, wetMeter;
    std::unique_ptr<FilterGraph> filterGraph;
    std::unique_ptr<WaveGeneratorGraph> lfoGraph;
    ADSR_ControlUI envelopePanel;
    juce::OwnedArray<QV_Slider> sliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GlitchMachineUI)
};
