#pragma once

#include "ui/effects/repeat/MeasureEnvelopeView.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"

class GrainProcessor;

// The grain effect's panel, the stutter's without meters: the recorded measure, the six grain knobs, the
// "Gate" and "Dynamics" options and two switches, "RIAA" and "AA", that do nothing yet. Message thread.
class GrainUI : public ColorShiftingComponent, public juce::Value::Listener, public juce::Button::Listener
{
public:
    // Gives the engine the makers of the GrainProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    // The grain's recorded measure: like the stutter's, but a press engages the effect only while held.
    class MeasureViewer : public MeasureEnvelopeView
    {
    public:
        explicit MeasureViewer(GrainProcessor* processor);
        void resized() override;

    private:
        int recordLength() const override;
        int writePosition() const override;
        float levelOver(int start, int count) const override;
        int grainStart() const override;
        float grainReadPosition() const override;
        double absGrainLength() const override;
        double relGrainLength() const override;
        double winLength() const override;
        bool isTriggered() const override;
        bool releaseAlwaysDisengages() const override { return true; }

        GrainProcessor* processor;
    };

    explicit GrainUI(GrainProcessor* processor);
    ~GrainUI() override;

    void paint(juce::Graphics&) override {}
    void resized() override;
    void valueChanged(juce::Value&) override {}
    void buttonClicked(juce::Button*) override {}
    // A new panel on the same effect; the caller owns it.
    GrainUI* clone() const;

    QV_Slider& getSlider(int index) { return *sliders[index]; }
    int getNumSliders() const noexcept { return sliders.size(); }
    MeasureViewer& getMeasureView() noexcept { return measureView; }
    juce::TextButton& getGateButton() noexcept { return gateButton; }
    juce::TextButton& getDynamicsButton() noexcept { return dynamicsButton; }
    juce::TextButton& getRiaaButton() noexcept { return riaaButton; }
    juce::TextButton& getAaButton() noexcept { return aaButton; }

private:
    MeasureViewer measureView;
    juce::TextButton gateButton { "Gate" }, riaaButton { "RIAA" }, aaButton { "AA" }, dynamicsButton { "Dynamics" };
    juce::OwnedArray<QV_Slider> sliders;
    GrainProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GrainUI)
};
