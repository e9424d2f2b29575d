#pragma once

#include "ui/sampler/CueWaveform.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Button.h"

class Turntable;

// The panel of a player's eight hot cues: the cue waveform over two thirds of its height and, below, a
// cue button and a clear button per cue, bound to the player's "Cue" and "Clear Cue" parameters. It follows
// whichever player has the focus and keeps its own while none has. Message thread.
class CueControlUI : public ColorShiftingComponent,
                     public juce::TooltipClient,
                     public juce::ChangeListener,
                     public juce::AsyncUpdater,
                     public juce::Timer
{
public:
    static constexpr int focusCheckMs = 100;
    static constexpr int defaultWidth = 350, defaultHeight = 200;

    CueControlUI();
    explicit CueControlUI(SamplePlayer* player);
    // The deck's form: the deck's current player, with the buttons on the deck's own cue parameters.
    explicit CueControlUI(Turntable* deck);
    ~CueControlUI() override;

    void setSamplePlayer(SamplePlayer* player);
    void setTurntable(Turntable* deck);
    void attachToModel(SamplePlayer* player);

    SamplePlayer* getSampler() const { return dynamic_cast<SamplePlayer*>(sampler.get()); }
    Turntable* getTurntable() const noexcept { return turntable; }
    CueWaveform& getWaveform() noexcept { return *waveform; }
    int getNumButtons() const noexcept { return cueButtons.size(); }
    QV_Button* getCueButton(int i) const noexcept { return cueButtons[i]; }
    QV_Button* getClearButton(int i) const noexcept { return clearButtons[i]; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    juce::String getTooltip() override;
    void timerCallback() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void handleAsyncUpdate() override;

private:
    void bindTo(SamplePlayer* player, InternalPlugin& owner, int firstCue, int firstClear);

    juce::WeakReference<InternalPlugin> sampler;
    Turntable* turntable = nullptr;
    juce::OwnedArray<QV_Button> cueButtons;
    juce::OwnedArray<QV_Button> clearButtons;
    std::unique_ptr<CueWaveform> waveform;
    CueControl* cues = nullptr;

    JUCE_DECLARE_NON_COPYABLE(CueControlUI)
};
