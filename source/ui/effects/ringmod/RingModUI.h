#pragma once

#include "ui/effects/ringmod/CircleScope.h"
#include "ui/effects/ringmod/ModGraph.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/CompactView.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/WaveGeneratorGraph.h"

#include <memory>

class RingModProcessor;

// The ring modulator's panel: the spinning scope behind everything; in front, the handle area on the
// carrier rate and "Mix" with their bars, the carrier's waveform and shape bars on the right, and the
// "Flanger", "Chorus" and "Stereo" switches over their knobs. Below 620 x 420 only the scope shows.
// Message thread.
class RingModUI : public ColorShiftingComponent, public juce::Button::Listener, public juce::ChangeListener
{
public:
    // Gives the engine the makers of the RingModProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    static constexpr int fullWidth = 620, fullHeight = 420;

    explicit RingModUI(RingModProcessor* processor);
    ~RingModUI() override;

    void resized() override;
    void refreshUI();
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void buttonClicked(juce::Button* button) override;

    QV_Slider& getSlider(int index) { return *sliders[index]; }
    WaveGeneratorGraph& getCarrierGraph() noexcept { return carrierGraph; }
    CircleScope& getScope() noexcept { return scope; }
    ModGraph& getHandleArea() noexcept { return handleArea; }
    juce::TextButton& getFlangerButton() noexcept { return flangerButton; }
    juce::TextButton& getChorusButton() noexcept { return chorusButton; }
    juce::TextButton& getStereoButton() noexcept { return stereoButton; }

private:
    void layoutFull(int w, int h);
    void enableSliders(std::initializer_list<int> indices, bool on);

    RingModProcessor* processor;
    WaveGeneratorGraph carrierGraph;
    CircleScope scope;
    CompactView compactView;
    ModGraph handleArea;
    juce::TextButton flangerButton { "Flanger" }, chorusButton { "Chorus" }, stereoButton { "Stereo" };
    juce::OwnedArray<QV_Slider> sliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RingModUI)
};
