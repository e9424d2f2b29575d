#pragma once

#include "modulation/sources/ADSRMod.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Editor panel of an ADSR source. The modulation editors bring its controls and envelope graph; until
// then it shows the source's last input level against its trigger level.
class ADSRModUI : public juce::Component
{
public:
    explicit ADSRModUI(ADSRMod* source);

    ADSRMod* getSource() const noexcept { return source.get(); }
    void paint(juce::Graphics& g) override;

private:
    juce::WeakReference<ADSRMod> source;

    JUCE_DECLARE_NON_COPYABLE(ADSRModUI)
};
