#pragma once

#include "sampler/player/SamplePlayer.h"
#include "ui/sampler/LaunchButton.h"
#include "ui/sampler/PlayButton.h"
#include "ui/sampler/PlayModeToggle.h"
#include "ui/sampler/StopButton.h"
#include "ui/sampler/WaveformViewer.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

// The transport panel of one sample player: its waveform across the top and, below it, the big launch
// button, the play, stop, record and stack buttons and the play-mode toggle. The buttons are bound to the
// player's parameters 0 to 4; what a press does is the player's business. Holds its player weakly.
// Message thread.
class SamplePlayerUI : public juce::Button::Listener,
                       public ColorShiftingComponent,
                       public juce::TooltipClient,
                       public juce::ChangeListener
{
public:
    // Gives the engine the makers of the SamplePlayer's views; ViewHooks::install() calls it.
    static void installMakers();
    explicit SamplePlayerUI(SamplePlayer* player);
    ~SamplePlayerUI() override;

    SamplePlayer* getSampler() const noexcept { return dynamic_cast<SamplePlayer*>(sampler.get()); }
    WaveformViewer& getWaveform() noexcept { return waveform; }
    PlayModeToggle& getModeToggle() noexcept { return modeToggle; }
    LaunchButton& getLaunchButton() noexcept { return launchButton; }
    PlayButton& getPlayButton() noexcept { return *playButton; }
    StopButton& getStopButton() noexcept { return *stopButton; }
    QV_Button& getRecordButton() noexcept { return *recordButton; }
    QV_Button& getStackButton() noexcept { return *stackButton; }
    juce::DrawableButton& getSaveButton() noexcept { return saveButton; }

    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    juce::String getTooltip() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

private:
    juce::WeakReference<InternalPlugin> sampler;
    juce::DrawableButton saveButton { "save program", juce::DrawableButton::ImageOnButtonBackground };
    WaveformViewer waveform;
    PlayModeToggle modeToggle;
    LaunchButton launchButton;
    std::unique_ptr<PlayButton> playButton;
    std::unique_ptr<StopButton> stopButton;
    std::unique_ptr<QV_Button> recordButton, stackButton;

    JUCE_DECLARE_NON_COPYABLE(SamplePlayerUI)
};
