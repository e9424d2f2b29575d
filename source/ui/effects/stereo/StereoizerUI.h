#pragma once

#include "ui/goniometer/Goniometer.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"

#include <memory>

class StereoizerProcessor;

// The widener's panel: one slider per parameter in a row along the bottom, over a phase scope of the
// widener's two display queues that fills the panel behind them. Message thread.
class StereoizerUI : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    // Gives the engine the makers of the StereoizerProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    explicit StereoizerUI(StereoizerProcessor* processor);
    ~StereoizerUI() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    // Nothing on the panel follows the processor's change messages.
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}
    void refreshUI() {}

    QV_Slider& getSlider(int index) { return *sliders[index]; }
    int getNumSliders() const noexcept { return sliders.size(); }
    Goniometer& getGoniometer() noexcept { return *goniometer; }

private:
    StereoizerProcessor* processor;
    juce::OwnedArray<QV_Slider> sliders;
    std::unique_ptr<Goniometer> goniometer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StereoizerUI)
};
