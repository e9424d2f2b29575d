// The deck's scene (in "turntableManager") and settings (in "ttManager").
#include "turntable/deck/Turntable.h"

#include "turntable/platter/TurntableMidiAdaptor.h"
#include "turntable/vinyl/VinylAdaptor.h"

#include <array>
#include <utility>

namespace
{
juce::Identifier childId(const char* prefix, int index) { return juce::String(prefix) + juce::String(index); }
// The output node's scene child, named as in every object's own node.
const juce::Identifier outNodeId { "outNode" }, valueId { "value" };

// What every loaded deck gets, in this order, whatever its scene held.
std::array<std::pair<Turntable::Param, double>, 4> loadedValues()
{
    return { { { Turntable::syncParam, 1.0 },
               { Turntable::sliceTriggerParam, 0.0 },
               { Turntable::playSpeedParam, 0.0 },
               { Turntable::touchParam, 0.0 } } };
}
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

bool Turntable::growChainForSettings(const juce::ValueTree& tree)
{
    auto* chain = getEffectsHost();
    return chain == nullptr || chain->growToMap(tree.getChildWithName(childId("turntable", getIndex())));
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
    getOutputNode().saveScene(node.getOrCreateChildWithName(outNodeId, nullptr));
    if (auto* chain = getEffectsHost())
        chain->saveEffectsChain(node);
    ObjectWithParamArray::saveScene(node);
    getEnabledParam().saveScene(node);

    // A load always leaves these as below (see loadScene); the scene records them so, and a restored deck
    // then saves exactly the bytes it was restored from.
    for (const auto& [index, value] : loadedValues())
        node.getChildWithName(param(index).getIdentifier()).setProperty(valueId, value, nullptr);
    node.getChildWithName(getEnabledParam().getIdentifier()).setProperty(valueId, 1.0, nullptr);

    // Outside automation the deck writes its momentary speed into "Scratch" every block: the scene keeps
    // the nominal speed instead, so that a state does not change with every block run since it was loaded.
    if (! automationMode.load())
        node.getChildWithName(param(scratchParam).getIdentifier()).setProperty(valueId, 1.0, nullptr);
}

void Turntable::loadScene(juce::ValueTree tree)
{
    if (! tree.isValid())
        return;
    auto node = tree.getOrCreateChildWithName(childId("Turntable", getIndex()), nullptr);
    getOutputNode().loadScene(node.getOrCreateChildWithName(outNodeId, nullptr));
    if (auto* chain = getEffectsHost())
        chain->loadEffectsChain(node);
    getEnabledParam().setParamValue(1.0f);
    if (speedKept.exchange(false))
        node.getOrCreateChildWithName(param(scratchParam).getIdentifier(), nullptr)
            .setProperty(valueId, param(scratchParam).getParamValue(), nullptr);
    ObjectWithParamArray::loadScene(node);

    // Whatever the scene held, a loaded deck is in sync, not slicing, at normal speed and untouched.
    for (const auto& [index, value] : loadedValues())
        setParam(index, static_cast<float>(value));
}
