/*
 * Builds a parameter's pop-up menu, ticked to show its present state, and turns the id chosen from
 * it back into the matching change on that parameter.
 */
#include "framework/learn/MidiParamMenu.h"

juce::PopupMenu MidiParamMenu::getMidiParamMenu(MidiParam& p)
{
    juce::PopupMenu menu;
    menu.addItem(MidiLearner::addMidiTriggerId, "Add Midi Trigger");
    menu.addItem(MidiLearner::clearTriggersId, "Clear Triggers");
    menu.addItem(invertId, "Invert", true, p.isInverted());

    // When getParam() gives null, the menu ends after the three items above.
    if (auto* value = p.getParam())
    {
        menu.addSubMenu("Beat", Q_Functions::getMenu(value->getBeatQuant(), false));
        menu.addSubMenu("Scale", Q_Functions::getMenu(value->getPitchQuant(), true));

        juce::PopupMenu keys;
        const auto current = value->getQProps(QuantizePitch).key;
        // Each id carries its key as an offset: keyMenuBase + 7 stands for key 7, and the callback
        // takes the base off again.
        for (int k = 0; k < 12; ++k)
            keys.addItem(Q_Functions::keyMenuBase + k, keyNames[k], true, current == k);
        menu.addSubMenu("Key", keys);
    }
    return menu;
}

bool MidiParamMenu::midiParamMenuCallback(MidiParam& p, int id)
{
    // An id that fits no branch changes nothing and gives false, so a caller can go on to test it
    // against its own items.
    if (id == MidiLearner::addMidiTriggerId)
        p.mapNextMidi();
    else if (id == MidiLearner::clearTriggersId)
        p.clearMap();
    else if (id == invertId)
        p.setInverted(! p.isInverted());
    else if (id >= Q_Functions::beatMenuBase && id < Q_Functions::beatMenuBase + 10000)
        p.setBeatQuant(id - Q_Functions::beatMenuBase);
    else if (id >= Q_Functions::scaleMenuBase && id < Q_Functions::scaleMenuBase + 10000)
        p.setPitchQuant(id - Q_Functions::scaleMenuBase);
    else if (id >= Q_Functions::keyMenuBase && id < Q_Functions::keyMenuBase + 10000)
        p.setQKey((id - Q_Functions::keyMenuBase) % 12);
    else
        return false;
    return true;
}
