#pragma once

#include "framework/fx/EffectsReferencer.h"
#include "ui/rack/EffectPanel.h"
#include "ui/toolkit/ColorShiftingComponent.h"

// The compact view of one effects chain: four slot panels side by side, each handed the chain's slot at its
// position again whenever the chain announces a change. Message thread.
class EffectsRack : public ColorShiftingComponent,
                    public juce::TooltipClient,
                    public juce::ChangeListener,
                    public juce::AsyncUpdater
{
public:
    static constexpr int defaultPanels = 4;

    explicit EffectsRack(EffectsHost* host);
    ~EffectsRack() override;

    void setEffectHost(EffectsHost* host);
    EffectsHost* getBound() const { return reference->getEffectsHost(); }
    void setNumEffectsToView(int n);
    void refreshUI();

    int getNumPanels() const noexcept { return panels.size(); }
    EffectPanel* getPanel(int index) const { return panels[index]; }
    EffectsReferencer& getReference() noexcept { return *reference; }

    juce::String getTooltip() override { return "Effects Rack\nQuick control of an effects chain"; }
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void handleAsyncUpdate() override { refreshUI(); }
    void resized() override;

private:
    EffectsReferencer::Ptr reference;
    juce::OwnedArray<EffectPanel> panels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectsRack)
};
