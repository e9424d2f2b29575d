#pragma once

#include "ui/analysis/FFTGraphView.h"
#include "ui/analysis/OscScope.h"
#include "ui/analysis/Sonogram.h"
#include "ui/toolkit/ColorShiftingComponent.h"

class AudioVisualAP;

// The analyser's editor: a selector of three views over one 600 x 300 panel, the output's oscilloscope
// ("Input"), the spectrum ("FFT", drawn by this panel's own paint) and the bar's spectrogram ("Histogram").
// Laid out, not scaled, at smaller sizes ("miniview"). Message thread.
class AudioVisualUI : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    // Gives the engine the makers of the AudioVisualAP's views; ViewHooks::install() calls it.
    static void installMakers();
    enum ViewId
    {
        inputView = 1,
        fftView = 2,
        histogramView = 3
    };

    explicit AudioVisualUI(AudioVisualAP* processor);
    ~AudioVisualUI() override;

    void refreshUI();
    void paint(juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}

    AudioVisualAP* processor;
    FFTGraphView spectrum;
    OscScope scope;
    std::unique_ptr<Spectrogram> spectrogram;
    juce::ComboBox viewSelector;

private:
    // The spectrum is this panel's own painting: repaint it with the display while it is chosen, when it
    // has drawn a new picture.
    juce::uint32 paintedFrames = 0;
    juce::VBlankAttachment vBlank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioVisualUI)
};
