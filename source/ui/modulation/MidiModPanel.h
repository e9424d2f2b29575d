#pragma once

#include "modulation/sources/MidiMod.h"
#include "ui/modulation/ModRowSidePanel.h"

#include <memory>

class CurveEditor;
class InternalPlugin;

// The strip's right side panel: six selector buttons, one per kind of MIDI value, the response curve of
// the selected MIDI source, a collapse button and "linkMidi", which arms link mode for the selected
// source. It hears every mouse-down of the desktop, as the meta panel does. Message thread.
class MidiModPanel : public ModRow::SidePanel
{
public:
    static constexpr int numKinds = 6;

    explicit MidiModPanel(InternalPlugin* plugin);
    ~MidiModPanel() override;

    void rebuild() override;
    bool isCollapsed() const override { return collapsed; }
    int getNumKnobs() const override { return selectors.size(); }

    juce::DrawableButton* getSelector(int index) const { return selectors[index]; }
    CurveEditor* getCurveEditor() const noexcept { return curveEditor.get(); }
    MidiMod* getSelectedSource() const noexcept { return selected.get(); }
    juce::TextButton& getCollapseButton() noexcept { return collapseButton; }
    juce::DrawableButton& getLinkButton() noexcept { return linkButton; }

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void setCollapsed(bool shouldCollapse);
    void linkClicked();
    void selectorClicked(int index);
    void lightKind();
    void updateLinkButton();

    juce::SharedResourcePointer<MySharedData> sharedData;
    InternalPlugin* plugin = nullptr;
    bool collapsed = false;
    juce::TextButton collapseButton { ">>" };
    juce::DrawableButton linkButton { "linkMidi", juce::DrawableButton::ImageFitted };
    // Held by reference, so that a list emptied elsewhere never leaves it or the curve editor dangling.
    juce::ReferenceCountedObjectPtr<MidiMod> selected;
    std::unique_ptr<CurveEditor> curveEditor;
    juce::OwnedArray<juce::DrawableButton> selectors;

    JUCE_DECLARE_NON_COPYABLE(MidiModPanel)
};
