#pragma once

#include "modulation/sources/ADSRMod.h"
#include "ui/toolkit/ADSR_GenGraph.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Editor panel of an ADSR source: the envelope graph of the source, which shows the running envelope and
// bends its curves. The panel may outlive its source; the graph then draws nothing.
class ADSRModUI : public juce::Component
{
public:
    explicit ADSRModUI(ADSRMod* source);

    ADSRMod* getSource() const noexcept { return source.get(); }
    ADSR_GenGraph& getGraph() noexcept { return graph; }
    void resized() override;

private:
    juce::WeakReference<ADSRMod> source;
    ADSR_GenGraph graph;

    JUCE_DECLARE_NON_COPYABLE(ADSRModUI)
};
