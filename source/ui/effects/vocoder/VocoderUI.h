#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"

class Vocoder;

// The vocoder's panel: a knob each for "Mix", "Pitch Shift" and "Pitch Shift 2" in one row, laid out again
// whenever the effect announces a parameter change. Message thread.
class VocoderUI : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    // Gives the engine the makers of the Vocoder's views; ViewHooks::install() calls it.
    static void installMakers();
    explicit VocoderUI(Vocoder* vocoder);
    ~VocoderUI() override;

    void paint(juce::Graphics&) override {}
    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { refreshUI(); }
    // Lays the panel out again once it is on a shown window.
    void refreshUI();

    QV_Slider& getSlider(int index) { return *sliders[index]; }
    int getLayoutCount() const noexcept { return layouts; }

private:
    Vocoder* vocoder;
    juce::OwnedArray<QV_Slider> sliders;
    int layouts = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VocoderUI)
};
