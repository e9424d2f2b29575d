#pragma once

#include "ui/effects/dynamics/BalvaneFilterBandControls.h"
#include "ui/effects/dynamics/CompHistGraph.h"
#include "ui/effects/dynamics/ParaFreqGraph.h"
#include "ui/effects/dynamics/TransferCurve.h"
#include "ui/meters/AudioLevelIndicator.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/CompactView.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/toolkit/QV_Slider.h"

#include <atomic>
#include <memory>

class CompressorProcessor;

// The compressor's panel, in three views chosen by two toggles at the lower left: the history (neither on:
// the history graph with the four main knobs along its bottom), the response ("response": a shorter history
// with the transfer curve inside it, six knobs under it, the mode and detector buttons) and the input
// ("input": the detector's source, its equaliser, audition and the stereo or mid/side routing). Level
// meters with gain knobs sit at both edges. Below its natural size it shows only the history graph with the
// curve over its lower part. The view toggles live in the editor and persist through the effect's settings
// ("viewHistFull", "viewRespOpts", "viewInOpts"); mode, routing and audition live in the processor.
// Message thread.
class CompressorUI : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    // Gives the engine the makers of the CompressorProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    // A lamp on a level the processor keeps (0 dark to 1 lit); redrawn twenty times a second.
    class ShaperLED : public juce::Component, private juce::Timer
    {
    public:
        explicit ShaperLED(const std::atomic<float>* level);
        ~ShaperLED() override;
        void paint(juce::Graphics& g) override;

    private:
        void timerCallback() override { repaint(); }
        const std::atomic<float>* level;
    };

    static constexpr int naturalWidth = 715, naturalHeight = 520;

    explicit CompressorUI(CompressorProcessor* p);
    ~CompressorUI() override;

    void refreshUI();
    void paint(juce::Graphics& g) override;
    void resized() override;
    void resized_mini();
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    bool isMiniLayout() const noexcept { return getWidth() < naturalWidth || getHeight() < naturalHeight; }

    CompressorProcessor* processor;
    juce::OwnedArray<QV_Slider> sliders;
    std::unique_ptr<TransferCurve> transferCurve;
    CompHistGraph historyGraph;
    AudioLevelIndicator inputMeter, outputMeter;
    juce::DrawableButton historyButton { "history", juce::DrawableButton::ImageFitted },
        responseButton { "response", juce::DrawableButton::ImageFitted },
        inputButton { "input", juce::DrawableButton::ImageFitted };
    QV_Button autoReleaseButton;
    juce::TextButton peakButton { "Peak" }, rmsButton { "Rms" };
    QV_Button enableEqButton, autoMakeupButton;
    juce::TextButton softClipButton { "Soft" }, tradSatButton { "Trad" }, tapeSatButton { "Tape" };
    juce::TextButton compressButton { "Compress" }, expandButton { "Expand" }, upButton { "Up" }, downButton { "Down" };
    juce::TextButton midByMidButton { "M" }, midBySideButton { "S" };
    juce::TextButton sideByMidButton { "M" }, sideBySideButton { "S" };
    juce::TextButton midSideButton;
    ShaperLED shaperLED;
    juce::TextButton auditionButton { "audition" };
    juce::ComboBox sidechainCombo;
    std::unique_ptr<ParaFreqGraph> eqGraph;
    std::unique_ptr<BalvaneEditor::FilterBandControls> eqBandControls;

private:
    void buildViewButtons();
    void buildModeButtons();
    void buildRoutingButtons();
    void buildSwitches();
    void showMode();
    void showRouting();
    void layoutHistoryView(float u);
    void layoutInputView(float u);
    void layoutResponseView(float u);
    void layoutSaturationButtons(float u, int y);
    void paintHeaders(juce::Graphics& g);
    QV_Slider& knob(int index) { return *sliders[index]; }
    MidiParam* param(int index) const;

    CompactView compactView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CompressorUI)
};
