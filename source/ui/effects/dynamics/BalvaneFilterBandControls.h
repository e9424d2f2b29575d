#pragma once

#include "ui/effects/dynamics/BalvaneEditor.h"
#include "ui/toolkit/QV_ComboBox.h"
#include "ui/toolkit/QV_IconComboBox.h"
#include "ui/toolkit/QV_Slider.h"
#include "ui/toolkit/StyleSheet.h"

#include <memory>

// A floating 220 x 80 panel on the band the equaliser has selected: on/off, character, response type,
// channel routing, a close button that takes the band out of use, and the band's four knobs, which rebind
// to whichever band is selected. Its own style sheet takes the band's colour. Dragged by hand within its
// parent. Other editors (the compressor's side-chain equaliser) embed it as it is. Message thread.
class BalvaneEditor::FilterBandControls : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    // Which channels the band filters: cycles left only, right only, both on each click.
    class ChannelModeButton : public juce::TextButton
    {
    public:
        enum Mode
        {
            leftOnly = 0,
            rightOnly = 1,
            both = 2
        };
        ChannelModeButton() : juce::TextButton("channelMode") {}
        void paint(juce::Graphics& g) override;
        int mode = both;
    };

    static constexpr int panelWidth = 220, panelHeight = 80;

    explicit FilterBandControls(BalvaneEQAP* p);
    ~FilterBandControls() override;

    void refreshUI();
    // Rebuilds the response-type list for the selected band's character.
    void topologyChanged();
    void changeListenerCallback(juce::ChangeBroadcaster*) override { refreshUI(); }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

    // The routing mode that a band's "use_L" and "use_R" flags show.
    static int modeForFlags(bool useLeft, bool useRight) noexcept;

    BalvaneEQAP* processor;
    std::unique_ptr<StyleSheet> styleSheet;
    QV_Slider freqSlider, resSlider, driveSlider, slopeSlider;
    juce::DrawableButton enableButton { "enable", juce::DrawableButton::ImageFitted };
    QV_IconComboBox typeCombo { {} };
    QV_ComboBox topologyCombo { "topology", nullptr };
    int shownTopology = -1;
    ChannelModeButton channelModeButton;
    juce::TextButton closeButton { "X" };
    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;

private:
    int selectedBand() const noexcept;
    void recomputeCurves();
    void enableClicked();
    void closeClicked();
    void typeChosen();
    void topologyChosen();
    void channelClicked();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FilterBandControls)
};
