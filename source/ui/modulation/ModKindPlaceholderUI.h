#pragma once

#include "modulation/sources/AutoMod.h"
#include "ui/toolkit/ColorShiftingComponent.h"

// Stands in for the editor of a kind whose own panel is not there yet: it names the kind in the source's
// colour, so that a strip container always hosts an editor and finds nothing to rebuild.
class ModKindPlaceholderUI : public ColorShiftingComponent
{
public:
    explicit ModKindPlaceholderUI(AutoMod* source);

    AutoMod* getSource() const noexcept { return source.get(); }
    void paint(juce::Graphics& g) override;

private:
    juce::WeakReference<AutoMod> source;

    JUCE_DECLARE_NON_COPYABLE(ModKindPlaceholderUI)
};
