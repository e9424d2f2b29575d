#pragma once

#include "framework/params/MidiParam.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/turntable/TT_DiscUI.h"

class MySharedData;
class SamplePlayer;

// The sample player's "Turntable" panel: a small platter, the two deck-slot toggles "I " and "II" and the
// "freq" and "scratch" strips, shown disabled. The link itself is the main processor's: the toggles only make
// the player announce a change, and the platter, built for no deck, shows the empty disc. Message thread.
class ttControlRowUI : public juce::Button::Listener, public juce::Component, public juce::TooltipClient
{
public:
    explicit ttControlRowUI(SamplePlayer* samplePlayer);
    ~ttControlRowUI() override;

    SamplePlayer* getBound() const noexcept { return samplePlayer; }
    TT_DiscUI& getDisc() noexcept { return disc; }
    QV_Slider& getFreqSlider() noexcept { return freqSlider; }
    QV_Slider& getScratchSlider() noexcept { return scratchSlider; }
    juce::TextButton& getDeckOneButton() noexcept { return deckOneButton; }
    juce::TextButton& getDeckTwoButton() noexcept { return deckTwoButton; }

    void buttonClicked(juce::Button*) override;
    void resized() override;
    juce::String getTooltip() override { return "Turntable \nLink this item to a turntable and scratch it"; }
    void paint(juce::Graphics&) override {}
    void mouseDown(const juce::MouseEvent&) override {}
    void mouseUp(const juce::MouseEvent&) override {}

private:
    SamplePlayer* const samplePlayer;
    TT_DiscUI disc;
    MidiParam freqParam;
    MidiParam scratchParam;
    juce::SharedResourcePointer<MySharedData> sharedData;
    QV_Slider playerFreqSlider;
    QV_Slider playerTempoSlider;
    QV_Slider freqSlider;
    QV_Slider scratchSlider;
    QV_Button resyncButton;
    juce::TextButton deckOneButton { "Toggle I " };
    juce::TextButton deckTwoButton { "Toggle II" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ttControlRowUI)
};
