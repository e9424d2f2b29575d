#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/toolkit/QV_ComboBox.h"
#include "ui/toolkit/QV_Slider.h"

class SamplePlayer;

// The sample player's "Tempo & Key" panel: tall sliders for "Tempo", "Pitch" and "Speed" (shown as "Freq"),
// a box that sets the loop length in measures, a box showing the pitch in semitones, and the "Resync" and
// "Sync Lock" buttons. While "Sync Lock" is on the tempo follows the host, so the tempo slider is disabled;
// the panel polls "Sync Lock" on its timer to keep that true. Message thread.
class SyncControl : public ColorShiftingComponent,
                    public juce::Button::Listener,
                    public juce::ComboBox::Listener,
                    public juce::Value::Listener,
                    public juce::TooltipClient,
                    public juce::Timer
{
public:
    static constexpr int refreshIntervalMs = 100;

    explicit SyncControl(SamplePlayer* samplePlayer);
    ~SyncControl() override;

    SamplePlayer* getBound() const noexcept { return samplePlayer; }
    QV_Slider& getTempoSlider() noexcept { return tempoSlider; }
    QV_Slider& getPitchSlider() noexcept { return pitchSlider; }
    QV_Slider& getFreqSlider() noexcept { return freqSlider; }
    QV_ComboBox& getMeasuresBox() noexcept { return measuresBox; }
    QV_ComboBox& getKeyBox() noexcept { return keyBox; }
    QV_Button& getResyncButton() noexcept { return resyncButton; }
    QV_Button& getSyncLockButton() noexcept { return syncLockButton; }

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics&) override {}
    void resized() override;
    void buttonClicked(juce::Button*) override {}
    void comboBoxChanged(juce::ComboBox* box) override;
    void valueChanged(juce::Value&) override;
    juce::String getTooltip() override
    {
        return "Speed & Pitch \nChange the tempo and pitch properties of the object here. You can also sync to "
               "master tempo and key";
    }
    void timerCallback() override { refreshUI(); }

    // Once the panel is on screen: the tempo slider is enabled exactly while "Sync Lock" is off.
    void refreshUI();

private:
    SamplePlayer* const samplePlayer;
    QV_Slider tempoSlider;
    QV_Slider pitchSlider;
    QV_Slider freqSlider;
    juce::TextButton applyButton { "Apply" };
    QV_ComboBox measuresBox;
    QV_ComboBox keyBox;
    QV_Button resyncButton;
    QV_Button syncPositionButton;
    QV_Button syncLockButton;
    juce::Label tempoLabel { "tempo", "Measures" };
    juce::Label keyLabel { "key", "Key" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SyncControl)
};
