#pragma once

#include "framework/shared/MySharedData.h"
#include "ui/meters/MidiLevelIndicator.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/turntable/MidiMonitor.h"
#include "ui/turntable/TT_MidiAdaptorUI.h"

#include <memory>

class Turntable;

// The MIDI control screen: where the user sets a DJ controller's platter up to scratch the deck. Beside the
// deck's panel stand the written instructions, the MIDI input the deck's platter listens to directly (when
// hosted as a plug-in), a monitor of the last messages and an activity dot. "Advanced" grows the screen to
// uncover the panel's control-filter row. The screen owns its panels. Message thread.
class MidiControlUI : public ColorShiftingComponent, public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    static constexpr int screenWidth = 465, screenHeight = 400, advancedHeight = 450;
    static constexpr int panelHeight = 430;
    static constexpr int allInputsId = 1, noInputsId = 2, firstDeviceId = 3;
    static constexpr juce::uint32 advancedColour = 0xff008000;
    static inline const juce::String allInputsText { "all inputs" };
    static inline const juce::String noInputsText { "no inputs" };
    static inline const juce::String instructionsText {
        "You can scratch with midi platters by mapping the parameters here\n\n1. Map the 'touch' button by "
        "clicking learn and then lightly touching the platter\n\n2. While holding the platter down, map either:\n"
        "     - forward/back params for a position based controllers (most common)\n     - or the scratch param "
        "for controllers that use velocity tracking "
    };

    explicit MidiControlUI(Turntable* deck);
    ~MidiControlUI() override;

    // Another deck's panel beside the first.
    void addTurntable(Turntable* deck);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;

    // Whether the program runs as a plug-in inside a host, where the device picker is offered.
    static bool isHostedAsPlugin();

    TT_MidiAdaptorUI* getPanel(int index) const noexcept { return panels[index]; }
    int getNumPanels() const noexcept { return panels.size(); }

    Turntable* const deck;
    juce::OwnedArray<TT_MidiAdaptorUI> panels;
    juce::TextButton advancedButton { "Advanced" };
    std::unique_ptr<MidiLevelIndicator> activityDot;
    std::unique_ptr<MidiMonitor> monitor;
    juce::ComboBox devicePicker;

private:
    void fillDevicePicker();
    void centreAtSize(int width, int height);

    juce::SharedResourcePointer<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiControlUI)
};
