/*
 * Translates a profile's option names into option bits by searching a fixed table. The comparison
 * is case-sensitive, so names must arrive in lower case; two spellings of soft takeover share one
 * bit.
 */
#include "turntable/midi/MidiProfileEntry.h"

juce::uint16 MidiProfileEntry::optionBitFor(const juce::String& name)
{
    static const std::pair<const char*, Option> names[] = {
        { "invert", invert },
        { "rot64", rot64 },
        { "diff", diff },
        { "button", button },
        { "switch", toggleSwitch },
        { "hercjog", hercJog },
        { "selectknob", selectKnob },
        { "soft-takeover", softTakeover },
        { "softtakeover", softTakeover },
        { "14-bit-lsb", fineLsb14Bit },
        { "14-bit-msb", coarseMsb14Bit },
    };
    for (const auto& [text, bit] : names)
        if (name == text)
            return bit;
    return 0;
}
