#include "framework/plugin/InternalPlugin.h"

#include "modulation/sources/SeqMod.h"

namespace
{
// The slots whose parameters carry their plug-in's name before their own.
constexpr int namedEffectSlots = 4;
} // namespace

//==== Host calls (the host's thread) =================================================================
bool InternalPlugin::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // Mono or stereo, the same on both sides; a missing bus counts as empty.
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return ! in.isDisabled() && in.size() <= 2 && in == out;
}

const juce::String InternalPlugin::getParameterName(int index)
{
    auto* p = getMidiParam(index);
    if (p == nullptr)
        return {};

    auto name = p->getDisplayName();
    if (effectsHost == nullptr)
        return name;

    for (int slot = 0; slot < namedEffectSlots; ++slot)
    {
        auto* plugin = effectsHost->getPlugin(slot);
        auto* slotParams = effectsHost->getSlotParamArray(slot);
        if (plugin != nullptr && slotParams != nullptr && slotParams->getParamArray().contains(p))
            name = "(" + plugin->getName() + ") " + name;
    }
    return name;
}

//==== Effects chain ==================================================================================
bool InternalPlugin::loadEffect(std::unique_ptr<juce::PluginDescription> description)
{
    if (effectsHost == nullptr || description == nullptr)
        return false;
    return effectsHost->loadEffect(std::move(description));
}

void InternalPlugin::setEffectsHost(std::unique_ptr<EffectsHost> chain)
{
    if (effectsHost != nullptr)
        effectsHost->removeChangeListener(this);
    effectsHost = std::move(chain);
    if (effectsHost != nullptr)
        effectsHost->addChangeListener(this);
}

void InternalPlugin::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    triggerAsyncUpdate();
    // A changed chain may hold new plug-ins: they follow the object's play head.
    if (effectsHost != nullptr && source == effectsHost.get())
        if (auto* current = getPlayHead())
            effectsHost->setPlayHead(current);
}

//==== Gestures (the thread on which the gesture changed) =============================================
void InternalPlugin::parameterGestureChanged(int parameterIndex, bool gestureIsStarting)
{
    if (gestureIsStarting)
        gesturingIndices.addIfNotAlreadyThere(parameterIndex);
    else
        gesturingIndices.removeFirstMatchingValue(parameterIndex);

    if (gestureIsStarting && recordMods)
        if (auto* p = getMidiParam(parameterIndex); p != nullptr && ! p->isMetaParameter())
            recordGestureIntoSequencer(*p);

    followGesturesInLiveMode();
}

void InternalPlugin::recordGestureIntoSequencer(MidiParam& param)
{
    auto source = getOrCreateModFor(AutoMod::STEP_SEQUENCER, &param);
    auto* seq = dynamic_cast<SeqMod*>(source.get());
    if (seq == nullptr)
        return;

    seq->getLengthParam().setParamValue(recordLengthParam->getParamValue());
    seq->getSyncParam().setParamValue(recordSyncParam->getParamValue());
    seq->setRecording(&param);

    // A take replays the gesture as it was made: the link that carries it always has full depth.
    const int existing = seq->findLinkTo(param.getParam());
    if (existing >= 0)
        seq->setLinkDepth(existing, 1.0f);
    else
        seq->addLink(&param, 1.0f);
}

void InternalPlugin::stopModRecordings()
{
    for (int i = 0; i < modSources.size(); ++i)
        if (auto* seq = dynamic_cast<SeqMod*>(modSources[i].get()); seq != nullptr && seq->isRecordArmed())
            seq->setRecording(nullptr);
}

void InternalPlugin::followGesturesInLiveMode()
{
    if (liveParam->getParamValue() != 1.0f)
        return;

    const float wanted = gesturingIndices.isEmpty() ? 0.0f : 1.0f;
    if ((enabledParam->getParamValue() != 0.0f) == (wanted != 0.0f))
        return;

    enabledParam->startGesture();
    enabledParam->setParamValue(wanted);
    enabledParam->endGesture();
}
