#pragma once

#include "ui/effects/dynamics/LumetraUI.h"

#include <memory>

// The "Morph" box floating over the Lumetra panel: the bank the effect plays ("A" or "B") while morphing
// is off, the morphing switch, and the morph amount. A bank choice is written to the preset ("bankB") and
// announced to the panel, which shows that bank in the curve editor; the switch is kept in the preset too
// ("morphEnabled"). Dragged anywhere over the panel by its body. Message thread.
class LumetraUI::MorphContainer : public ColorShiftingComponent, public juce::ChangeBroadcaster
{
public:
    explicit MorphContainer(LumetraAP* processor);
    ~MorphContainer() override;

    int getSelectedBank() const { return aButton.getToggleState() ? 0 : 1; }
    // "A" or "B" on (and the other off), the preset's "bankB" written and the change announced.
    void selectBank(bool bankB);

    juce::TextButton& getAButton() noexcept { return aButton; }
    juce::TextButton& getBButton() noexcept { return bButton; }
    juce::DrawableButton& getEnabledButton() noexcept { return enabledButton; }
    QV_Slider& getMorphSlider() noexcept { return *morphSlider; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void applyMorphEnabled();

    LumetraAP* processor;
    juce::ComponentDragger dragger;
    std::unique_ptr<QV_Slider> morphSlider;
    juce::TextButton aButton { "A" }, bButton { "B" };
    juce::DrawableButton enabledButton { "enabled", juce::DrawableButton::ImageFitted };
    std::unique_ptr<juce::Drawable> enabledOff, enabledOn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MorphContainer)
};
