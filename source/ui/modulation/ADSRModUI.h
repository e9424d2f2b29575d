#pragma once

#include "modulation/sources/ADSRMod.h"
#include "ui/modulation/AutoModUI.h"
#include "ui/toolkit/ADSR_GenGraph.h"
#include "ui/toolkit/QV_Slider.h"

// Editor of an ADSR source: the envelope graph over the attack, decay, sustain and release knobs, and at
// the left edge a narrow trigger meter labelled "Hit" that shows the triggering input and sets the level
// it must reach. Message thread.
class ADSRModUI : public AutoModUI
{
public:
    // Gives the sources of this kind their panel: see ModSourceViews.
    static void installMakers();

    // The input level as a bar rising from the bottom, and the trigger threshold as a line; dragging from
    // the bottom to the top sweeps the threshold from -60 dB to 0 dB. Only the proportion of the slider's
    // value matters, and the threshold is not read back into the slider.
    class TriggerLevel : public juce::Slider, private juce::Timer
    {
    public:
        explicit TriggerLevel(ADSRMod* source);
        ~TriggerLevel() override;

        void paint(juce::Graphics& g) override;

        // A linear level as a proportion of the meter's height: -60 dB is 0, 0 dB is 1; silence and the
        // -100 dB floor give -40 / 60.
        static float proportionOf(float level) noexcept;

    private:
        void timerCallback() override { repaint(); }
        void thresholdMoved();

        ADSRMod* source;

        JUCE_DECLARE_NON_COPYABLE(TriggerLevel)
    };

    explicit ADSRModUI(ADSRMod* source);

    ADSRMod* getSource() const noexcept { return source; }
    ADSR_GenGraph& getGraph() noexcept { return graph; }
    TriggerLevel& getTriggerLevel() noexcept { return triggerLevel; }
    QV_Slider& getAttackKnob() noexcept { return attack; }
    QV_Slider& getDecayKnob() noexcept { return decay; }
    QV_Slider& getSustainKnob() noexcept { return sustain; }
    QV_Slider& getReleaseKnob() noexcept { return release; }
    QV_Slider& getSyncKnob() noexcept { return sync; }
    QV_Slider& getAttackSlopeKnob() noexcept { return attackSlope; }

    void enablementChanged() override {}
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    ADSRMod* source;
    ADSR_GenGraph graph;
    QV_Slider attack, decay, sustain, release, attackSlope, decaySlope, releaseSlope, sync;
    TriggerLevel triggerLevel;

    JUCE_DECLARE_NON_COPYABLE(ADSRModUI)
};
