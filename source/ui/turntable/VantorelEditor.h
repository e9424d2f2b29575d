#pragma once

#include "framework/shared/MySharedData.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/toolkit/QV_Slider.h"

#include <memory>

class AudioLevelIndicator;
class CrossfaderCurveGraph;
class FreqBarDisplay;
class MidiLevelIndicator;
class PadDetailsRow;
class PlaySpeedControl;
class TT_LinearWaveDisplay;
class Turntable;
class VantorelProcessor;

// The main processor's own screen, 1100 x 370: the deck above (its view with the frequency bar along the
// top, the play-speed slider and the output meter at the right edge, the crossfader with its curve graph
// and cut buttons at the lower right) and, below, the details row of whatever the user last focused.
// It also owns the deck's mode controls, which the editor shows in its toolbar row rather than here: they
// switch how the deck is driven (timecoded vinyl, a MIDI platter or host automation). Message thread.
class VantorelEditor : public ColorShiftingComponent,
                       public juce::Slider::Listener,
                       public juce::Button::Listener,
                       public juce::ChangeListener
{
public:
    static constexpr int defaultWidth = 1100, defaultHeight = 370;
    static constexpr int speedRepaintMs = 100;
    static inline const juce::String reportName { "main-screen" };

    explicit VantorelEditor(VantorelProcessor* processor);
    ~VantorelEditor() override;

    // The mode buttons follow the deck's control state, once the screen is really on screen.
    void refreshUI();

    // The controls the editor places in its toolbar row, in their order; "DAW" only inside a plug-in host.
    juce::Array<juce::Component*> getToolbarItems();
    // Inside a plug-in host, for the "DAW" button: every wrapper type but the stand-alone program's.
    bool isHostedAsPlugin() const noexcept;

    void paint(juce::Graphics& g) override;
    void focusGained(FocusChangeType cause) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void sliderValueChanged(juce::Slider*) override {}
    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

    VantorelProcessor* getProcessor() const noexcept { return processor; }
    Turntable* getDeck() const noexcept { return deck; }
    TT_LinearWaveDisplay& getDeckView() noexcept { return *deckView; }
    FreqBarDisplay& getFreqBar() noexcept { return *freqBar; }
    CrossfaderCurveGraph& getCurveGraph() noexcept { return *curveGraph; }
    QV_Slider& getCrossfader() noexcept { return crossfader; }
    PlaySpeedControl& getPlaySpeed() noexcept { return *playSpeed; }
    AudioLevelIndicator& getOutputMeter() noexcept { return *outputMeter; }
    PadDetailsRow& getDetailsRow() noexcept { return *detailsRow; }
    QV_Button& getCrossPointButton(int index) noexcept { return *crossPointButtons[index]; }
    QV_Button& getSyncButton() noexcept { return syncButton; }
    QV_Button& getSlipButton() noexcept { return slipButton; }
    juce::TextButton& getDawButton() noexcept { return dawButton; }
    juce::TextButton& getVinylButton() noexcept { return vinylButton; }
    juce::TextButton& getMidiButton() noexcept { return midiButton; }
    juce::Label& getControlLabel() noexcept { return controlLabel; }
    AudioLevelIndicator& getVinylMeter() noexcept { return *vinylMeter; }
    MidiLevelIndicator& getMidiMeter() noexcept { return *midiMeter; }

private:
    void buildToolbarControls();
    void watchForReport();

    VantorelProcessor* const processor;
    Turntable* const deck;
    std::unique_ptr<TT_LinearWaveDisplay> deckView;
    std::unique_ptr<FreqBarDisplay> freqBar;
    std::unique_ptr<CrossfaderCurveGraph> curveGraph;
    QV_Slider crossfader;
    std::unique_ptr<PlaySpeedControl> playSpeed;
    std::unique_ptr<AudioLevelIndicator> outputMeter;
    juce::SharedResourcePointer<MySharedData> sharedData;
    std::unique_ptr<PadDetailsRow> detailsRow;
    juce::OwnedArray<QV_Button> crossPointButtons;
    QV_Button syncButton, slipButton;
    juce::TextButton dawButton { "DAW" };
    juce::TextButton vinylButton { "Vinyl" };
    std::unique_ptr<AudioLevelIndicator> vinylMeter;
    juce::Label controlLabel { "Control", "Control" };
    juce::TextButton midiButton { "Midi" };
    std::unique_ptr<MidiLevelIndicator> midiMeter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VantorelEditor)
};
