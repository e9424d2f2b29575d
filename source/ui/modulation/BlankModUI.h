#pragma once

#include "modulation/sources/AutoMod.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Editor panel of an empty modulation slot. The modulation strip gives it the choice of a kind; until
// the strip exists it only holds and names its source.
class BlankModUI : public juce::Component
{
public:
    explicit BlankModUI(AutoMod::Ptr source);

    AutoMod* getSource() const noexcept { return source.get(); }
    void paint(juce::Graphics& g) override;

private:
    AutoMod::Ptr source;

    JUCE_DECLARE_NON_COPYABLE(BlankModUI)
};
