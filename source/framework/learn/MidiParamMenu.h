#pragma once

#include "framework/params/MidiParam.h"

// The pop-up menu a control offers for its parameter: learning, inversion, beat family, scale and key.
// Message thread. The controls of the interface toolkit show it; the modulation link viewer (item 11)
// arrives with them, so that item is not offered here.
class MidiParamMenu
{
public:
    static constexpr int invertId = 12;
    static constexpr int modulationLinksId = 11;

    static juce::PopupMenu getMidiParamMenu(MidiParam& p);
    // Applies a chosen item; returns whether the id was one of the menu's.
    static bool midiParamMenuCallback(MidiParam& p, int id);
};
