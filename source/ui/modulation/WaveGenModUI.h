#pragma once

#include "modulation/sources/WaveGenMod.h"
#include "ui/modulation/AutoModUI.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/WaveGeneratorGraph.h"

// Editor of an LFO: the waveform graph of the source's generator, in which dragging sets the frequency
// (across) and the amplitude (up), over the frequency, amplitude, skew, phase, sync and range knobs.
// Message thread.
class WaveGenModUI : public AutoModUI
{
public:
    // Gives the sources of this kind their panel: see ModSourceViews.
    static void installMakers();

    explicit WaveGenModUI(WaveGenMod* source);

    WaveGenMod* getSource() const noexcept { return source; }
    WaveGeneratorGraph& getGraph() noexcept { return graph; }
    QV_Slider& getFrequencyKnob() noexcept { return frequency; }
    QV_Slider& getAmplitudeKnob() noexcept { return amplitude; }
    QV_Slider& getSkewKnob() noexcept { return skew; }
    QV_Slider& getPhaseKnob() noexcept { return phase; }
    QV_Slider& getSyncKnob() noexcept { return sync; }
    QV_Slider& getRangeKnob() noexcept { return range; }

    void paint(juce::Graphics&) override { refreshColors(); }
    void resized() override;

private:
    WaveGenMod* source;
    QV_Slider frequency, amplitude, skew, phase, sync, range;
    WaveGeneratorGraph graph;

    JUCE_DECLARE_NON_COPYABLE(WaveGenModUI)
};
