// The deck's scene (in "turntableManager") and settings (in "ttManager").
#include "turntable/deck/Turntable.h"

#include "turntable/platter/TurntableMidiAdaptor.h"
#include "turntable/vinyl/VinylAdaptor.h"

namespace
{
juce::Identifier childId(const char* prefix, int index) { return juce::String(prefix) + juce::String(index); }
} // namespace

void Turntable::loadSettings(juce::ValueTree tree)
{
    if (! tree.isValid())
        return;
    auto node = tree.getOrCreateChildWithName(childId("turntable", getIndex()), nullptr);
    vinylAdaptor->loadSettings(node);
    midiAdaptor->loadSettings(node);
    ObjectWithParamArray::loadSettings(tree);
    if (auto* chain = getEffectsHost())
        chain->loadMap(node);
    getOutputNode().loadSettings(node);
    loadTriggerIcons();
}

void Turntable::saveSettings(juce::ValueTree tree)
{
    if (! tree.isValid())
        return;
    auto node = tree.getOrCreateChildWithName(childId("turntable", getIndex()), nullptr);
    midiAdaptor->saveSettings(node);
    vinylAdaptor->saveSettings(node);
    ObjectWithParamArray::saveSettings(tree);
    if (auto* chain = getEffectsHost())
        chain->saveMap(node);
    getOutputNode().saveSettings(node);
}

void Turntable::saveScene(juce::ValueTree tree)
{
    if (! tree.isValid())
        return;
    auto node = tree.getOrCreateChildWithName(childId("Turntable", getIndex()), nullptr);
    getOutputNode().saveScene(node);
    if (auto* chain = getEffectsHost())
        chain->saveEffectsChain(node);
    ObjectWithParamArray::saveScene(node);
    getEnabledParam().saveScene(node);
}

void Turntable::loadScene(juce::ValueTree tree)
{
    if (! tree.isValid())
        return;
    auto node = tree.getOrCreateChildWithName(childId("Turntable", getIndex()), nullptr);
    getOutputNode().loadScene(node);
    if (auto* chain = getEffectsHost())
        chain->loadEffectsChain(node);
    getEnabledParam().setParamValue(1.0f);
    ObjectWithParamArray::loadScene(node);

    // Whatever the scene held, a loaded deck is in sync, untouched, at normal speed and not slicing.
    setParam(syncParam, 1.0f);
    setParam(sliceTriggerParam, 0.0f);
    setParam(playSpeedParam, 0.0f);
    setParam(touchParam, 0.0f);
}
