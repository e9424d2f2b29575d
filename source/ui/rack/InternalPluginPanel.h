#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class InternalPlugin;
class QV_Button;
class QV_Slider;

// A plain view of one built-in effect: its name at the top and a column of knobs over its parameter
// array, as many as the height allows. Knobs are made as the panel first grows tall enough for them and
// kept (hidden) when it shrinks again. The effect is not owned: once it is gone the panel draws no name and
// its knobs turn inert. Message thread.
class InternalPluginPanel : public ColorShiftingComponent
{
public:
    static constexpr int nameTop = 3, nameHeight = 15, knobsTop = 20, knobGap = 2;
    static constexpr float brightnessWhileHovered = 1.3f, brightnessOnDesktop = 1.5f;

    explicit InternalPluginPanel(InternalPlugin* effect);
    ~InternalPluginPanel() override;

    void resized() override;
    void paint(juce::Graphics& g) override;
    // Over the panel or one of its knobs: the panel hears its knobs' mouse events too.
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    bool isHovered() const noexcept { return hovered; }

    InternalPlugin* getEffect() const noexcept { return effect.get(); }
    int getNumKnobs() const noexcept { return knobs.size(); }
    QV_Slider* getKnob(int index) const noexcept { return knobs[index]; }
    QV_Button& getButton() noexcept { return *button; }

private:
    juce::WeakReference<InternalPlugin> effect;
    juce::OwnedArray<QV_Slider> knobs;
    std::unique_ptr<QV_Button> button;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InternalPluginPanel)
};
