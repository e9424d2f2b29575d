#pragma once

#include <juce_core/juce_core.h>

// One control of a controller profile: the incoming message (status byte and controller or note number)
// that drives the parameter named by target, how its value is read, and whether it belongs to the shift
// layer.
struct MidiProfileEntry
{
    // Option bits, each set by an empty element of that name in the control's "options".
    enum Option : juce::uint16
    {
        invert = 1,           // value := 127 - value before anything else
        rot64 = 2,            // relative encoder centred on 64
        diff = 16,            // relative, two's complement (64 and above are negative)
        button = 32,          // momentary: 1 while the value is above 0
        toggleSwitch = 64,    // a value above 0 flips the parameter between 0 and 1
        hercJog = 256,        // jog: 1 steps up by one, 127 down by one
        selectKnob = 512,     // absolute; 64 and above read as value - 128
        softTakeover = 1024,  // held back by the soft-takeover test
        fineLsb14Bit = 4096,  // recorded only
        coarseMsb14Bit = 8192 // recorded only
    };

    // The bit of an option element's lower-case name, or 0 for a name that is not an option.
    static juce::uint16 optionBitFor(const juce::String& lowerCaseName);

    bool has(Option o) const noexcept { return (options & o) != 0; }

    juce::uint8 status = 0;
    juce::uint8 midino = 0;
    juce::uint16 options = 0;
    juce::String target;
    bool shiftLayer = false;
    // Where the profile remembers the target's last value (set when the profile is prepared).
    int targetSlot = -1;
};
