#pragma once

#include "framework/shared/MySharedData.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/turntable/TT_DiscUI.h"
#include "ui/turntable/TT_FreqGraph.h"

#include <memory>

class Turntable;
class TurntableMidiAdaptor;

// One deck's MIDI platter panel: the platter tracking mode and the controller map, Touch with Scratch (for
// "Position") or the tick buttons (for "Velocity") and their learn buttons, the platter and its speed,
// Friction and Sensitivity, and the platter adaptor's control filter. Its settings all live in the deck and
// its adaptor; opening the panel changes none of them. Its screen owns and deletes it. Message thread.
class TT_MidiAdaptorUI : public ColorShiftingComponent, public juce::Button::Listener, public juce::Timer
{
public:
    static constexpr int repaintIntervalMs = 50;
    static constexpr int moreComingSoonId = 1111;
    static constexpr juce::uint32 modeOffColour = 0xff00008b, modeOnColour = 0xff0000ff, modeTextOnColour = 0xffadd8e6,
                                  controlFilterColour = 0xffadd8e6;
    static inline const juce::String waitingText { "Waiting for Midi" };
    static inline const juce::String mapLabelText { "Load Midi Map" };

    explicit TT_MidiAdaptorUI(Turntable* deck);
    ~TT_MidiAdaptorUI() override;

    // Lights the mode buttons from the adaptor's mode and lays the panel out again, once it is on a shown
    // window.
    void refreshUI();

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override { repaint(); }
    void buttonClicked(juce::Button* button) override;

    Turntable* getDeck() const noexcept { return deck; }

private:
    void lightModeButtons();
    void learnParameter(MidiParam* p);
    void learnTick(bool forward);
    void mapChosen();

    juce::SharedResourcePointer<MySharedData> sharedData;
    Turntable* const deck;
    TurntableMidiAdaptor* const adaptor;

public:
    QV_Slider scratchSlider, frictionSlider, sensitivitySlider;
    std::unique_ptr<TT_DiscUI> platterView;
    TT_FreqGraph speedGraph;
    juce::TextButton positionButton { "Position" }, velocityButton { "Velocity" };
    juce::ComboBox mapPicker;
    QV_Button tickForwardButton, tickBackButton;
    juce::TextButton learnTouchButton { "Learn" }, learnScratchButton { "Learn" }, learnForwardButton { "Learn" },
        learnBackButton { "Learn" };
    juce::TextButton controlFilterButton { "Control Filter" };
    QV_Slider freqSlider, bwSlider;
    QV_Button touchButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TT_MidiAdaptorUI)
};
