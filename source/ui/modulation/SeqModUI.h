#pragma once

#include "modulation/sources/SeqMod.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Editor panel of a step sequencer. The modulation editors bring drawing and its controls; until then it
// shows the sequence and the play marker.
class SeqModUI : public juce::Component
{
public:
    explicit SeqModUI(SeqMod* source);

    SeqMod* getSource() const noexcept { return source.get(); }
    void paint(juce::Graphics& g) override;

private:
    juce::WeakReference<SeqMod> source;

    JUCE_DECLARE_NON_COPYABLE(SeqModUI)
};
