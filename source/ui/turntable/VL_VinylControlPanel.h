#pragma once

#include "framework/shared/MySharedData.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class VantorelProcessor;
class VinylAdaptor;

// Where the user picks the timecode format of the control record on the turntable at the plug-in's input
// and, in the stand-alone program, the pair of input channels that carries it. Below sits deck 0's own
// vinyl-input panel; "Advanced" uncovers its lower row. Owned by the floating panel it is shown in.
// Message thread.
class VL_VinylControlPanel : public ColorShiftingComponent,
                             public juce::Button::Listener,
                             public juce::ComboBox::Listener,
                             public juce::ChangeListener
{
public:
    static constexpr int panelWidth = 500, initialHeight = 320, basicHeight = 220, advancedHeight = 270;
    static constexpr int numFormats = 8;
    static inline const juce::Identifier controllersId { "Controllers" }, settingsId { "vinylType" },
        typeKey { "vinylType" }, inputsKey { "vinylInputs" };
    static inline const juce::String fewInputsHelp {
        "To scratch with timecoded vinyl,\nSimply select the type of timecode signal"
    };
    static inline const juce::String manyInputsHelp {
        "This plugin uses incoming audio channels 1 & 2 for vinyl control\n\nSimply select the type of timecoded "
        "vinyl below"
    };

    explicit VL_VinylControlPanel(VantorelProcessor* processor);
    ~VL_VinylControlPanel() override;

    // Brings both lists in line with the processor and the audio device, once the panel is on screen.
    void refreshUI();

    void loadSettings(juce::ValueTree settings);
    void saveSettings(juce::ValueTree settings);

    // "first & second" for each pair of input channel names; an odd last channel pairs with nothing.
    static juce::StringArray pairNames(const juce::StringArray& channelNames);
    // Stand-alone is the stand-alone program's wrapper only; every other wrapper type counts as a host.
    bool isStandalone() const noexcept;
    const juce::String& getHelpText() const noexcept;

    juce::ComboBox& getFormatList() noexcept { return vinylTypeBox; }
    juce::ComboBox& getPairList() noexcept { return inputPairBox; }
    juce::DrawableButton& getAudioSettingsButton() noexcept { return audioSettingsButton; }
    juce::TextButton& getAdvancedButton() noexcept { return advancedButton; }
    juce::Component* getAdaptorPanel() const noexcept { return adaptorPanel.get(); }

    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { refreshUI(); }
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    VinylAdaptor* deckAdaptor() const;
    juce::StringArray currentPairs() const;
    void fillPairs(const juce::StringArray& pairs, juce::NotificationType clearNotification);
    void showPairControls(bool show);
    void vinylInputChosen() const;
    void centreAtSize(int width, int height);

    juce::ComboBox vinylTypeBox { "vinylType" }, inputPairBox { "vinylInputs" };
    VantorelProcessor* const processor;
    std::unique_ptr<juce::Component> adaptorPanel;
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::DrawableButton audioSettingsButton { "Audio Settings", juce::DrawableButton::ImageOnButtonBackground };
    juce::TextButton advancedButton { "Advanced" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VL_VinylControlPanel)
};
