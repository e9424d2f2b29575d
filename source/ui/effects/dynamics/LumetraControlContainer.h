#pragma once

#include "ui/effects/dynamics/LumetraUI.h"

// The "Controls" box floating over the Lumetra panel: Drive and the detector's Attack, Release and Smooth,
// dragged anywhere over the panel by its body. Message thread.
class LumetraUI::ControlContainer : public ColorShiftingComponent
{
public:
    explicit ControlContainer(LumetraAP* processor);
    ~ControlContainer() override;

    QV_Slider& getSlider(int k) noexcept { return *sliders[juce::jlimit(0, 3, k)]; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::ComponentDragger dragger;
    juce::OwnedArray<QV_Slider> sliders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ControlContainer)
};
