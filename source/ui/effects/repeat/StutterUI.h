#pragma once

#include "ui/effects/repeat/MeasureEnvelopeView.h"
#include "ui/meters/AudioLevelIndicator.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"

class StutterProcessor;

// The stutter's panel: the recorded measure with the grain on it, the loop's ("Stutters") and the dry
// path's ("Thru") meters, the six grain knobs and the "Gate" and "Dynamics" options. Message thread.
class StutterUI : public ColorShiftingComponent, public juce::Value::Listener, public juce::Button::Listener
{
public:
    // Gives the engine the makers of the StutterProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    // The stutter's recorded measure (see MeasureEnvelopeView).
    class MeasureViewer : public MeasureEnvelopeView
    {
    public:
        explicit MeasureViewer(StutterProcessor* processor);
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
        bool releaseAlwaysDisengages() const override { return false; }

        StutterProcessor* processor;
    };

    explicit StutterUI(StutterProcessor* processor);
    ~StutterUI() override;

    void paint(juce::Graphics&) override {}
    void resized() override;
    void valueChanged(juce::Value&) override {}
    void buttonClicked(juce::Button*) override {}

    QV_Slider& getSlider(int index) { return *sliders[index]; }
    int getNumSliders() const noexcept { return sliders.size(); }
    AudioLevelIndicator& getThruMeter() noexcept { return thruMeter; }
    AudioLevelIndicator& getStuttersMeter() noexcept { return stuttersMeter; }
    MeasureViewer& getMeasureView() noexcept { return measureView; }
    juce::TextButton& getGateButton() noexcept { return gateButton; }
    juce::TextButton& getDynamicsButton() noexcept { return dynamicsButton; }

private:
    juce::OwnedArray<QV_Slider> sliders;
    AudioLevelIndicator stuttersMeter, thruMeter;
    MeasureViewer measureView;
    juce::TextButton gateButton { "Gate" }, dynamicsButton { "Dynamics" };
    StutterProcessor* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StutterUI)
};
