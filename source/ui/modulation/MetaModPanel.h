#pragma once

#include "modulation/sources/MetaMod.h"
#include "ui/modulation/ModRowSidePanel.h"

class InternalPlugin;
class QV_Slider;

// The strip's left side panel: one knob per meta source of the plug-in object, a collapse button and
// "linkMeta", which arms link mode for the selected knob's source. It hears every mouse-down of the
// desktop: collapsed, any of them opens it again; armed, a click on a control links the focused source.
// Message thread.
class MetaModPanel : public ModRow::SidePanel
{
public:
    static constexpr int minKnob = 30, maxKnob = 50;

    explicit MetaModPanel(InternalPlugin* plugin);
    ~MetaModPanel() override;

    void rebuild() override;
    bool isCollapsed() const override { return collapsed; }
    int getNumKnobs() const override { return knobs.size(); }

    QV_Slider* getKnob(int index) const { return knobs[index]; }
    MetaMod* getSource(int index) const { return sources[index].get(); }
    int getSelectedIndex() const noexcept { return selected; }
    juce::TextButton& getCollapseButton() noexcept { return collapseButton; }
    juce::DrawableButton& getLinkButton() noexcept { return linkButton; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void setCollapsed(bool shouldCollapse);
    void linkClicked();
    void updateLinkButton();
    MetaMod* selectedSource() const { return sources[selected].get(); }

    juce::SharedResourcePointer<MySharedData> sharedData;
    InternalPlugin* plugin = nullptr;
    bool collapsed = false;
    int selected = -1;
    juce::TextButton collapseButton { "<<" };
    juce::DrawableButton linkButton { "linkMeta", juce::DrawableButton::ImageFitted };
    juce::OwnedArray<QV_Slider> knobs;
    juce::ReferenceCountedArray<MetaMod> sources; // parallel to the knobs

    JUCE_DECLARE_NON_COPYABLE(MetaModPanel)
};
