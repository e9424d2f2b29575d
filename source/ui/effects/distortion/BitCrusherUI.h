#pragma once

#include "ui/effects/filters/FilterGraph.h"
#include "ui/goniometer/Goniometer.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/CompactView.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/WaveGeneratorGraph.h"

#include <memory>

class BitCrusherProcessor;

// The bit crusher's panel: the goniometer of its output, which is also the pad for "Bits" (across) and
// "Rate Redux" (up), with their bars beside it; the "Noise" and "Spread" knobs; the noise filter's response
// graph with its controls and the "Noise Mode" switch above it; the filter LFO's waveform with its bars;
// the "Mix" fader on the right. Outside the main screen's details row a panel smaller than 620 x 300 shows
// the goniometer alone. Message thread.
class BitCrusherUI : public ColorShiftingComponent,
                     public juce::ChangeListener,
                     public juce::Button::Listener,
                     public juce::AsyncUpdater
{
public:
    // Gives the engine the makers of the BitCrusherProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    static constexpr int fullWidth = 620, fullHeight = 300;

    explicit BitCrusherUI(BitCrusherProcessor* processor);
    ~BitCrusherUI() override;

    void resized() override;
    void paint(juce::Graphics& g) override;
    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { triggerAsyncUpdate(); }
    // Filter slot names and tips from the filter's character, and the noise switch from the parameter.
    void handleAsyncUpdate() override;

    // True while the goniometer alone fills the panel.
    bool isCompact() const;
    QV_Slider& getSlider(int index) { return *sliders[index]; }
    FilterGraph& getFilterGraph() noexcept { return *filterGraph; }
    WaveGeneratorGraph& getWaveGraph() noexcept { return *waveGraph; }
    Goniometer& getGoniometer() noexcept { return goniometer; }
    juce::DrawableButton& getNoiseButton() noexcept { return noiseButton; }
    // Where the "Noise Mode" caption is painted; empty when the panel is too narrow for it.
    juce::Rectangle<int> getCaptionArea() const;

private:
    void setupNoiseButton();
    void layoutFull(int w, int h);
    void layoutFilterControls();

    BitCrusherProcessor* processor;
    juce::OwnedArray<QV_Slider> sliders;
    std::unique_ptr<FilterGraph> filterGraph;
    std::unique_ptr<WaveGeneratorGraph> waveGraph;
    Goniometer goniometer;
    juce::DrawableButton noiseButton { "noise", juce::DrawableButton::ImageFitted };
    CompactView compactView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BitCrusherUI)
};
