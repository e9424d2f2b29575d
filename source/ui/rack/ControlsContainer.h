#pragma once

#include "framework/fx/EffectsHost.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

// The control-panel row of an effects rack: shows one of the chain's named panels. Its component name is
// the shown panel's name, which the chain's row layout stores. Message thread.
class ControlsContainer : public ColorShiftingComponent
{
public:
    explicit ControlsContainer(EffectsHost* host);
    ~ControlsContainer() override;

    // Shows the chain's panel of that name (any case) and takes the name; any other name clears the row.
    void setControlToView(const juce::String& controlName);
    juce::Component* getShownControl() const noexcept { return shown.get(); }

    void resized() override;

private:
    juce::WeakReference<EffectsHost> host;
    std::unique_ptr<juce::Component> shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ControlsContainer)
};
