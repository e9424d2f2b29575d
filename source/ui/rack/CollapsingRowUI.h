#pragma once

#include "framework/fx/EffectsReferencer.h"
#include "framework/shared/MySharedData.h"
#include "ui/toolkit/ColorShiftingComponent.h"

// The panels of one effects chain side by side: its mix panel, its control-panel container and one row per
// effect slot, then an "add" button that appends a slot. Each panel's width is kept in the chain's
// "UIState" tree, so that a rebuilt row finds it again; a panel dragged out of the plug-in window is opened
// afresh in a floating "Control" window. The row owns its panels. Message thread.
class CollapsingRowUI : public ColorShiftingComponent,
                        public juce::ChangeBroadcaster,
                        public juce::ChangeListener,
                        public juce::Button::Listener,
                        public juce::ValueTree::Listener
{
public:
    static constexpr int tearOffDistance = 15;

    // Shows the chain the reference points to now; follows the reference's changes only where its owner
    // registers the row with it.
    explicit CollapsingRowUI(EffectsReferencer* reference);
    explicit CollapsingRowUI(EffectsHost* host);
    ~CollapsingRowUI() override;

    void rebuildRowItems();
    void setEffectsHost(EffectsHost* host);
    EffectsHost* getEffectsHost() const { return host.get(); }
    void addToUIList(juce::Component* panel);
    // Lets go of a panel of the row: it leaves the list and the row at once and is deleted once the
    // current event has returned. Nothing for a panel the row does not hold.
    void removeItem(juce::Component* panel);

    const juce::Array<juce::Component*>& getItems() const noexcept { return items; }
    juce::DrawableButton& getAddButton() noexcept { return addButton; }

    void mouseDown(const juce::MouseEvent&) override {}
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged(juce::Component* child) override;
    void buttonClicked(juce::Button* button) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override {}
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged(juce::ValueTree&) override {}

private:
    void init();
    void saveWidths();
    void deleteItems();
    int panelHeight() const;
    bool isWiderThanParent() const;
    void tearOff(const juce::MouseEvent& e);

    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::ValueTree uiState;
    juce::DrawableButton addButton { "add", juce::DrawableButton::ImageFitted };
    EffectsReferencer::Ptr reference;
    juce::WeakReference<EffectsHost> host;
    juce::WeakReference<EffectsHost> boundHost;
    juce::Array<juce::Component*> items;
    bool laying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CollapsingRowUI)
};
