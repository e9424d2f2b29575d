/*
 * Passes a state's input level through an editable curve and holds the one result for the whole
 * block; scenes store the MIDI type beside the curve.
 */
#include "modulation/sources/MidiMod.h"

#include "modulation/sources/ModBlock.h"

// loadScene checks a stored type against this list's length and casts it to MidiType, so order and
// length must follow that enum.
const juce::StringArray MidiMod::typeNames { "Velocity", "Aftertouch", "MPE X", "MPE Y", "Note", "Release" };

MidiMod::MidiMod() : MidiMod(velocity, nullptr) {}

MidiMod::MidiMod(MidiType initialType, SourceList* list) : midiType(initialType), sourceList(list)
{
    setType(MIDI);
    curve.addChangeListener(this);
}

MidiMod::~MidiMod() { curve.removeChangeListener(this); }

void MidiMod::processAutomation(ModState::Ptr state)
{
    if (state == nullptr || ! enabled || getType() == NONE)
        return;
    ModBlock::fill(*state, curve.getValueAt(state->inputLevel, state->isMonitored));
    updateQueue(state);
}

void MidiMod::loadScene(juce::ValueTree tree)
{
    AutoMod::loadScene(tree);
    const int t = tree.getProperty(midiTypeId, 0);
    setMidiType(juce::isPositiveAndBelow(t, typeNames.size()) ? (MidiType) t : velocity);
    const auto child = tree.getChildWithName(curveChildId);
    // A scene without a curve child leaves the present curve in place.
    if (child.isValid())
        curve.loadScene(child);
}

void MidiMod::saveScene(juce::ValueTree tree)
{
    tree.setProperty(midiTypeId, (int) getMidiType(), nullptr);
    juce::ValueTree child(curveChildId);
    curve.saveScene(child);
    tree.appendChild(child, nullptr);
}
