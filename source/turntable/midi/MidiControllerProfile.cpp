/*
 * Gives the distinct targets of a profile's controls numbered slots for their remembered values,
 * and finds controls and outputs by searching their lists in order. prepare has to run after the
 * controls are filled in and before messages use the slots.
 */
#include "turntable/midi/MidiControllerProfile.h"

void MidiControllerProfile::prepare()
{
    targetNames.clear();
    for (auto& c : controls)
    {
        // Controls with the same target share a slot: targets A, B, A get 0, 1, 0. A relative
        // control thus goes on from where another one left the value.
        c.targetSlot = targetNames.indexOf(c.target);
        if (c.targetSlot < 0)
        {
            c.targetSlot = targetNames.size();
            targetNames.add(c.target);
        }
        if (c.has(MidiProfileEntry::softTakeover))
            softTakeover.enable(c.target);
    }
    rememberedValues.clearQuick();
    rememberedValues.insertMultiple(0, 0.0f, targetNames.size());
}

bool MidiControllerProfile::isShiftMessage(juce::uint8 status, juce::uint8 number) const noexcept
{
    if (! hasShiftButton || number != shiftMidino)
        return false;
    if (status == shiftStatus)
        return true;

    // A note-on shift button is released by a note-off (or a note-on of velocity 0, read as one).
    const bool shiftIsNote = (shiftStatus & 0xf0) == 0x90;
    // The channel has to match too: a shift button on 0x91 is released by 0x81, not by 0x80.
    return shiftIsNote && status == (0x80 | (shiftStatus & 0x0f));
}

const MidiProfileEntry* MidiControllerProfile::findControl(juce::uint8 status, juce::uint8 number) const noexcept
{
    const auto find = [&](bool onShiftLayer) -> const MidiProfileEntry* {
        for (const auto& c : controls)
            if (c.shiftLayer == onShiftLayer && c.status == status && c.midino == number)
                return &c;
        return nullptr;
    };

    if (auto* c = find(shiftActive))
        return c;
    return shiftActive ? find(false) : nullptr;
}

MidiControllerProfile::OutputMapping* MidiControllerProfile::findOutput(const juce::String& target) noexcept
{
    for (auto& o : outputs)
        if (o.target == target)
            return &o;
    return nullptr;
}
