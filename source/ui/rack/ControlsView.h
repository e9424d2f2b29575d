#pragma once

#include "framework/fx/EffectsReferencer.h"
#include "framework/shared/MySharedData.h"
#include "ui/rack/ControlsContainer.h"

// A column of control-panel containers, one per control the referenced chain offers, that follows the
// reference to whichever chain it points at. Message thread.
class ControlsView : public ColorShiftingComponent, public juce::ChangeListener, public juce::DragAndDropContainer
{
public:
    static constexpr int gap = 5;

    explicit ControlsView(EffectsReferencer* reference);
    ~ControlsView() override;

    const juce::OwnedArray<ControlsContainer>& getContainers() const noexcept { return containers; }

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void resized() override;
    void childBoundsChanged(juce::Component*) override { resized(); }

private:
    void follow(EffectsHost* chain);

    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::WeakReference<EffectsReferencer> reference;
    juce::WeakReference<EffectsHost> shown;
    juce::OwnedArray<ControlsContainer> containers;
    bool laying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ControlsView)
};
