#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/toolkit/QV_Slider.h"

#include <memory>

class ZindoraProcessor;

// Zindora's panel: the graphic equaliser's own panel, where the band gains are drawn, with the "Limit" and
// "Filter" switches and the "Q" and "Mix" knobs in a column on its right. Message thread.
class ZindoraProcessorUI : public ColorShiftingComponent, public juce::Value::Listener
{
public:
    // Gives the engine the makers of the ZindoraProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    explicit ZindoraProcessorUI(ZindoraProcessor* processor);
    ~ZindoraProcessorUI() override;

    void paint(juce::Graphics&) override {}
    void resized() override;
    void valueChanged(juce::Value&) override {}

    QV_Slider& getSlider(int index) { return *sliders[index]; }
    juce::Component& getEQPanel() noexcept { return *eqPanel; }
    QV_Button& getLimitButton() noexcept { return limitButton; }
    QV_Button& getFilterButton() noexcept { return filterButton; }

private:
    ZindoraProcessor* processor;
    juce::OwnedArray<QV_Slider> sliders;
    std::unique_ptr<juce::Component> eqPanel;
    QV_Button limitButton, filterButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZindoraProcessorUI)
};
