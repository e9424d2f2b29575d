/*
 * Runs one hosted instance in an effect slot, from creation and parameter linking to state and the
 * wet/dry mix. loadPlugin goes through createPluginInstance to setPlugin, which prepares the
 * instance before publishing it under the lock; a ready-made instance enters at setPlugin
 * directly. processBlock only tries that lock, so a block stays dry while another thread swaps or
 * restores. A stored state is handed over with setStateNode and applied by refreshState. Values of
 * another maker's plug-in are mirrored in both directions, while a built-in's parameters are
 * linked directly.
 */
#include "framework/fx/PluginEffect.h"

#include "framework/fx/EffectsHost.h"
#include "framework/fx/KnownPlugins.h"
#include "framework/plugin/InternalPlugin.h"
#include "framework/shared/MySharedData.h"

namespace
{
const juce::NormalisableRange<float> unitRange { 0.0f, 1.0f };

// Decides whether a parameter's text can serve as a range end: "20" and "-12.5" pass, while "50
// %", "Off" and an empty text do not.
bool isPlainNumber(const juce::String& s) { return s.isNotEmpty() && s.containsOnly("0123456789.-"); }

// Whether a slot's tree holds the built-in's own node: under its name, or under the name the swept filter
// was saved with before it was renamed (the object's own state loading accepts the same pair).
bool hasOwnNode(InternalPlugin& builtIn, const juce::ValueTree& tree)
{
    const auto id = builtIn.getPlugID();
    return tree.getChildWithName(id).isValid()
           || (id == juce::Identifier("Swerlin") && tree.getChildWithName("Tirfalden").isValid());
}

// Rate and block size compared as a pair, so setPlugin can tell whether the chain was prepared
// again between its two readings.
struct SlotRates
{
    double sampleRate;
    int blockSize;
    bool operator!=(const SlotRates& o) const noexcept
    {
        return sampleRate != o.sampleRate || blockSize != o.blockSize;
    }
};

// What a new instance in a slot is prepared for: the rate and block its chain was prepared with, which are
// its owner's internal ones (a deck's, a sampler's, the master's oversampled pair). The shared internal rate
// is whichever plug-in object of any instance in the process was prepared last, so it only stands in while
// the owner has not been prepared yet, or for a chain without an owner.
SlotRates ratesForNewInstance(const EffectsHost* chain)
{
    SlotRates r { 0.0, 0 };
    if (auto* chainOwner = chain != nullptr ? chain->getOwner() : nullptr;
        chainOwner != nullptr && chainOwner->getSampleRate() > 0.0)
        r = { chainOwner->getInternalSampleRate(), chainOwner->getInternalBlockSize() };
    else
    {
        juce::SharedResourcePointer<MySharedData> shared;
        r = { (double) shared->getInternalSampleRate(), shared->getInternalBlockSize() };
    }
    // Lower limits for values that are not set yet: a pair of 0 and 0 becomes 44100 and 1. A real
    // rate below 44100 is raised to it as well, as in prepareToPlay.
    return { juce::jmax(r.sampleRate, 44100.0), juce::jmax(1, r.blockSize) };
}
} // namespace

//==== Message thread =================================================================================
PluginEffect::ErrorSink PluginEffect::setErrorSink(ErrorSink sink)
{
    // After the swap the parameter holds the previous sink, which goes back to the caller so that
    // it can be restored later.
    std::swap(sink, errorSink());
    return sink;
}

PluginEffect::ErrorSink& PluginEffect::errorSink()
{
    static ErrorSink sink;
    return sink;
}

juce::ListenerList<PluginEffect::InstanceLeavingListener>& PluginEffect::instanceLeavingListeners()
{
    // One list for all effects, created on first use, so a view can subscribe before any effect
    // exists.
    static juce::ListenerList<InstanceLeavingListener> listeners;
    return listeners;
}

void PluginEffect::addInstanceLeavingListener(InstanceLeavingListener* listener)
{
    instanceLeavingListeners().add(listener);
}

void PluginEffect::removeInstanceLeavingListener(InstanceLeavingListener* listener)
{
    instanceLeavingListeners().remove(listener);
}

void PluginEffect::showLoadError(const juce::String& text)
{
    if (auto& sink = errorSink())
        sink("Error", text);
    else
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Error", text);
}

PluginEffect::PluginEffect(EffectsHost* chainOwner)
    : AudioNode({}), owner(chainOwner), enabled("enabled", unitRange), mix("Mix", unitRange), live("Live", unitRange)
{
    makeSwitch(enabled).setParamValue(1.0f);
    enabled.setDefaultValue(1.0f, true);
    enabled.setDisplayColour(juce::Colours::gold);

    mix.setName("Mix");
    // Set and shown in percent; processBlock reads the same parameter through getParamValueProp as
    // the wet gain.
    mix.setRange(0.0f, 100.0f);
    mix.setUnits("%");
    mix.setParamValue(100.0f);
    mix.setDefaultValue(1.0f, true);

    makeSwitch(live).setParamValue(0.0f);
    live.setDisplayColour(juce::Colours::lightblue);

    // "Mix" needs no listener here: processBlock reads it afresh for each block it processes.
    enabled.addChangeListener(this);
    live.addChangeListener(this);

    // These exist before any plug-in is loaded and stay when it goes. linkHostedParameter adds
    // more only for an instance with over ten parameters.
    for (int i = 0; i < initialLinkedParams; ++i)
    {
        auto* p = addParam(new MidiParam("plugEffectParam" + juce::String(i), unitRange));
        p->setName("");
        p->addChangeListener(this);
    }
    fade.setRampLength(defaultFadeSamples);
}

MidiParam& PluginEffect::makeSwitch(MidiParam& p)
{
    p.setName(p.getIdentifier().toString());
    p.setMaxRange(0.0f, 1.0f);
    p.setRange(0.0f, 1.0f);
    p.setButtonMode(MidiParam::toggle);
    // With the 0 to 1 range, whole steps leave just off and on.
    p.getParam()->setWholeStep();
    return p;
}

PluginEffect::~PluginEffect()
{
    enabled.removeChangeListener(this);
    live.removeChangeListener(this);
    for (auto* p : getParamArray())
        p->removeChangeListener(this);
    if (instance != nullptr)
    {
        // Told while the instance is still intact, so that views can let go of it. The slot goes
        // too, so instanceRemoved is not sent.
        instanceLeavingListeners().call([this](auto& l) { l.instanceClosing(*instance); });
        instance->removeListener(this);
        instance->suspendProcessing(true);
        instance->releaseResources();
    }
    const juce::ScopedLock sl(lock);
    instance.reset();
}

void PluginEffect::prepareToPlay(double sampleRate, int blockSize)
{
    const juce::ScopedLock sl(lock);
    // Room for any bus layout the slots offer, so the audio thread never grows it.
    effectBuffer.setSize(8, juce::jmax(1, blockSize), false, true, false);
    // Reserved ahead, so copying a block's events in processBlock needs no allocation until they
    // outgrow it.
    effectMidi.ensureSize(2048);
    AudioNode::prepare();
    // An empty slot has nothing to prepare; setPlugin prepares a later instance with the chain's
    // rates.
    if (instance != nullptr)
        instance->prepareToPlay(juce::jmax(sampleRate, 44100.0), blockSize);
}

void PluginEffect::setFadeSpeed(int numSamples)
{
    // processBlock steps the same fade under this lock. A fade under way starts a full new ramp
    // from its present gain: at 0.5 on the way to 1, a length of 2000 gives steps of 0.00025.
    const juce::ScopedLock sl(lock);
    fade.setRampLength(numSamples);
}

void PluginEffect::setPlugin(juce::AudioPluginInstance* newInstance, const juce::String& knownIdentifier)
{
    // Without an identifier, the one loadPlugin left pending stays in force.
    if (knownIdentifier.isNotEmpty())
        pendingIdentifier = knownIdentifier;
    std::unique_ptr<juce::AudioPluginInstance> taken(newInstance);
    if (instance != nullptr)
        releaseInstance(false);
    if (taken == nullptr)
        return;

    juce::SharedResourcePointer<MySharedData> shared;
    auto rates = ratesForNewInstance(owner);
    // Preparing can take long, so it happens before the lock is taken and does not keep the audio
    // thread out.
    taken->prepareToPlay(rates.sampleRate, rates.blockSize);
    taken->setPlayHead(&shared->getPlayHead());
    taken->addListener(this);
    {
        const juce::ScopedLock sl(lock);
        // The chain may have been prepared since (the host's thread, while this one loaded): the instance
        // is then prepared again here, since that preparation found none in the slot.
        if (const auto now = ratesForNewInstance(owner); now != rates)
        {
            rates = now;
            taken->prepareToPlay(rates.sampleRate, rates.blockSize);
        }
        const int block = rates.blockSize;
        // Undoes the setEnabled(false) of releaseInstance. The value, which was set to 0 there, is
        // not restored by this line.
        enabled.setEnabled(true);
        identifier = pendingIdentifier.isNotEmpty() ? pendingIdentifier
                                                    : taken->getPluginDescription().createIdentifierString();
        // Used up here, so that a later instance handed over without an identifier is not saved
        // under this one.
        pendingIdentifier.clear();
        // Eight channels at least, more when the instance needs them: 2 inputs and 12 outputs give
        // 12.
        effectBuffer.setSize(juce::jmax(8, taken->getTotalNumInputChannels(), taken->getTotalNumOutputChannels()),
                             block, false, true, false);
        effectMidi.ensureSize(2048);
        AudioNode::prepare();
        // Last step under the lock: once processBlock can see the instance, the buffers it works
        // with already have their size.
        instance = std::move(taken);
    }
    // This effect listens to the instance, so the call comes back through audioProcessorChanged as
    // a change message to the effect's own listeners.
    instance->updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withProgramChanged(true));
    linkParameters();
}

void PluginEffect::removePlugin()
{
    // Passing true also sends instanceRemoved, which replacing the instance through setPlugin does
    // not.
    if (instance != nullptr)
        releaseInstance(true);
}

void PluginEffect::releaseInstance(bool resetRows)
{
    // The rows and windows are components: nothing here runs unless the message thread is ours. A worker
    // waits for it only until it is asked to stop.
    const juce::MessageManagerLock mml(juce::Thread::getCurrentThread());
    if (! mml.lockWasGained())
        return;
    enabled.setParamValue(0.0f);
    enabled.setEnabled(false);
    std::unique_ptr<juce::AudioPluginInstance> old;
    {
        const juce::ScopedLock sl(lock);
        instance->suspendProcessing(true);
        // The lock is held but re-entrant, so a listener may call back into this effect on the
        // same thread.
        instanceLeavingListeners().call([this](auto& l) { l.instanceClosing(*instance); });
        // Only a removal empties the rows' slots: a replaced instance's slot wants its successor.
        if (resetRows)
            instanceLeavingListeners().call([this](auto& l) { l.instanceRemoved(*instance); });
        instance->removeListener(this);
        old = std::move(instance);
    }
    old.reset(); // destroyed outside the lock: the audio thread only ever try-locks it
    // loadPlugin returns early on a matching identifier; left in place, this one would stop the
    // same plug-in from being loaded again.
    identifier.clear();
    sendChangeMessage();
}

void PluginEffect::loadPlugin(const juce::PluginDescription& description, bool enable)
{
    const auto id = description.createIdentifierString();
    // Asking for the type already loaded changes nothing, and "enable" is not applied either.
    if (id == identifier)
        return;
    // Handed to createPluginInstance through this member, which also clears it on failure; on
    // success setPlugin turns it into the identifier.
    pendingIdentifier = id;
    createPluginInstance();
    linkParameters(); // a built-in's "Live" is linked there with its other switches
    // Comes after the load because releasing a previous instance sets the switch to 0.
    enabled.setParamValue(enable ? 1.0f : 0.0f);
}

void PluginEffect::createPluginInstance()
{
    juce::SharedResourcePointer<KnownPlugins> known;
    // Only an exact match in the list counts here; an unknown type leaves the slot's present
    // instance running.
    auto type = known->getList().getTypeForIdentifierString(pendingIdentifier);
    if (type == nullptr)
    {
        pendingIdentifier.clear();
        return;
    }

    const auto rates = ratesForNewInstance(owner);
    juce::String error;
    auto created = known->createInstance(*type, rates.sampleRate, rates.blockSize, error);
    if (error.isNotEmpty() || created == nullptr)
    {
        // The present instance keeps running; only the message thread may show the box.
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            showLoadError("Sorry, Plugin cannot load.\n\n" + error);
        pendingIdentifier.clear();
        return;
    }

    juce::AudioProcessor::BusesLayout layout;
    if (! type->isInstrument)
        layout.inputBuses.add(juce::AudioChannelSet::stereo());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    // Asks for stereo, without an input bus for instruments. An instance that refuses keeps its
    // own layout, which processBlock allows for by sizing its buffer from the instance's channel
    // counts.
    created->setBusesLayout(layout);
    setPlugin(created.release());
}

void PluginEffect::refreshState()
{
    // Waits for the lock: the audio thread holds it through each block, and a restore that gave way to a
    // block would leave the slot's effect at its defaults, the stored state lost. Only the audio thread must
    // never wait, and it only ever tries the lock.
    const juce::ScopedLock sl(lock);
    linkParameters();
    // No properties means nothing was stored, which includes the invalid node clearState leaves: a
    // built-in then takes its default preset. Another maker's plug-in with an invalid node keeps
    // its present state.
    if (auto* builtIn = getBuiltIn(); builtIn != nullptr && stateNode.getNumProperties() == 0)
        builtIn->loadPreset(builtIn->getDefaultPresetName(), false);
    else if (stateNode.isValid())
        loadScene(stateNode);
    sendChangeMessage();
}

void PluginEffect::loadScene(juce::ValueTree tree)
{
    if (instance == nullptr || juce::Thread::currentThreadShouldExit())
        return;
    const juce::ScopedLock sl(lock); // re-entrant: refreshState already holds it
    enabled.loadScene(tree);
    mix.loadScene(tree);
    live.loadScene(tree);
    // Has to follow the loading of "Live", whose value decides how the "enabled" button behaves.
    applyLiveMode();
    if (auto* builtIn = getBuiltIn(); builtIn != nullptr && hasOwnNode(*builtIn, tree))
    {
        builtIn->loadFromTree(tree);
        return;
    }
    // Used for other makers' plug-ins, and for a built-in whose own node is missing.
    // loadFromHexString skips the spaces saveScene puts between bytes, so "0a ff" gives two bytes.
    const auto hex = tree.getProperty("state").toString();
    juce::MemoryBlock data;
    if (hex.isNotEmpty())
        data.loadFromHexString(hex);
    if (data.getSize() > 0)
        instance->setStateInformation(data.getData(), (int) data.getSize());
}

void PluginEffect::saveScene(juce::ValueTree tree)
{
    enabled.saveScene(tree);
    mix.saveScene(tree);
    live.saveScene(tree);
    if (instance == nullptr)
    {
        // The empty name records an empty slot; the three switches above are stored even then.
        tree.setProperty("pluginName", "", nullptr);
        return;
    }
    if (identifier.isEmpty())
        return;
    if (auto* builtIn = getBuiltIn())
    {
        builtIn->saveToTree(tree);
    }
    else
    {
        juce::MemoryBlock data;
        instance->getStateInformation(data);
        tree.setProperty("state", juce::String::toHexString(data.getData(), (int) data.getSize(), 1), nullptr);
    }
    tree.setProperty("pluginName", identifier, nullptr);
}

void PluginEffect::saveMap(juce::ValueTree tree)
{
    auto node = tree.getOrCreateChildWithName("plugEffectNode", nullptr);
    for (auto* p : getParamArray())
        p->saveSettings(node);
    enabled.saveSettings(node);
    mix.saveSettings(node);
    live.saveSettings(node);
}

void PluginEffect::loadMap(juce::ValueTree tree)
{
    // Creates the child when it is missing, so loading can add an empty "plugEffectNode" to the
    // given tree.
    auto node = tree.getOrCreateChildWithName("plugEffectNode", nullptr);
    for (auto* p : getParamArray())
        p->loadSettings(node);
    enabled.loadSettings(node);
    mix.loadSettings(node);
    live.loadSettings(node);
}

// Null both for an empty slot and for another maker's plug-in, so a caller that must tell them
// apart checks the instance as well.
InternalPlugin* PluginEffect::getBuiltIn() const { return dynamic_cast<InternalPlugin*>(instance.get()); }

// Runs after a load and again on each refreshState, so linking has to stay repeatable for the same
// instance.
void PluginEffect::linkParameters()
{
    if (instance == nullptr)
        return;
    const juce::ScopedLock sl(lock);
    if (auto* builtIn = getBuiltIn())
    {
        linkBuiltInSwitches(*builtIn);
        linkToOtherParamArray(builtIn);
        builtIn->sendChangeMessage();
    }
    else
    {
        auto& hosted = instance->getParameters();
        for (int i = 0; i < hosted.size(); ++i)
            linkHostedParameter(i, *hosted.getUnchecked(i));
    }
    instance->updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged(true));
}

void PluginEffect::linkBuiltInSwitches(InternalPlugin& builtIn)
{
    // The slot's switches become views on the built-in's own: either side moves both.
    enabled.linkToParam(&builtIn.getEnabledParam(), true, true);
    live.linkToParam(&builtIn.getLiveParam(), true, true);
    mix.linkToParam(&builtIn.getMixParam(), true, true);
}

void PluginEffect::setLiveMode(bool on)
{
    live.updateValue(on ? 1.0f : 0.0f, false, 0.0);
    applyLiveMode();
}

void PluginEffect::applyLiveMode()
{
    // Everything below follows from this one value, so the method can be called again at any time
    // with the same result.
    const bool on = live.getParamValue() != 0.0f;
    enabled.setButtonMode(on ? MidiParam::momentary : MidiParam::toggle);
    enabled.setDisplayColour(on ? juce::Colours::lightblue : juce::Colours::gold);
    enabled.setMaxRange(0.0f, 1.0f);
    enabled.setRange(0.0f, 1.0f);
    enabled.getParam()->setWholeStep();
    enabled.sendChangeMessage();
}

void PluginEffect::linkHostedParameter(int index, juce::AudioProcessorParameter& p)
{
    // Fills up to the wanted index: with ten parameters present, index 12 adds three.
    while (getNumParams() <= index)
        addParam(new MidiParam("plugEffectParam" + juce::String(getNumParams() + 1), unitRange))
            ->addChangeListener(this);

    auto* linked = getMidiParam(index);
    linked->setName(p.getName(10));
    const auto lo = p.getText(0.0f, 10), hi = p.getText(1.0f, 10);
    // The texts at both ends decide the range: "20" and "20000" give 20 to 20000 with the
    // plug-in's unit, whereas "-12 dB" or "Off" leads to a plain 0 to 1 without one.
    if (isPlainNumber(lo) && isPlainNumber(hi) && lo.getFloatValue() < hi.getFloatValue())
    {
        linked->setMaxRange(lo.getFloatValue(), hi.getFloatValue());
        linked->setRange(lo.getFloatValue(), hi.getFloatValue());
        linked->setDefaultValue(p.getDefaultValue(), true);
        linked->setSkewFactor(1.0);
        linked->setUnits(p.getLabel());
    }
    else
    {
        linked->setMaxRange(0.0f, 1.0f);
        linked->setRange(0.0f, 1.0f);
        linked->setSkewFactor(1.0);
        linked->setValue(p.getValue());
        linked->setUnits("");
    }
}

juce::String PluginEffect::getName() const
{
    return instance != nullptr ? instance->getName() : juce::String("Effect");
}

juce::PluginDescription PluginEffect::getLoadedPluginDesc() const
{
    return instance != nullptr ? instance->getPluginDescription() : juce::PluginDescription();
}

// An empty slot gives 0, the uniqueId of a default description.
int PluginEffect::getUID() const { return getLoadedPluginDesc().uniqueId; }

bool PluginEffect::isNativeEffect() const
{
    return instance != nullptr && getLoadedPluginDesc().category == InternalPlugin::pluginCategory;
}

ParameterValueObject* PluginEffect::getParamAsValue(int index)
{
    // Null for an empty slot, although the array keeps its parameters then.
    return instance != nullptr ? ObjectWithParamArray::getParamAsValue(index) : nullptr;
}

void PluginEffect::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value)
{
    // A built-in's parameters are linked already. An index past the array belongs to a parameter
    // that has not been linked yet.
    if (getBuiltIn() != nullptr || index >= getNumParams())
        return;
    auto* linked = getMidiParam(index);
    // An equal value ends here, so a change that changeListenerCallback passed to the plug-in does
    // not go round again.
    if (linked->getValue() != value)
        linked->updateValue(value, true, 0.0);
}

void PluginEffect::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &live)
    {
        // Turns any value other than 0 into a full 1, so 0.3 counts as on.
        live.updateValue(live.getValue() != 0.0f ? 1.0f : 0.0f, false, 0.0);
        applyLiveMode();
        return;
    }
    if (source == &enabled)
    {
        if (instance != nullptr)
            for (auto* p : getParamArray())
                p->setEnabled(enabled.getParamValue() != 0.0f);
        return;
    }
    if (instance == nullptr || getBuiltIn() != nullptr)
        return;
    auto& hosted = instance->getParameters();
    // A source that is not a MidiParam casts to null and gives -1, which the check below rejects.
    // It also rejects spare parameters, such as index 7 for a plug-in with four.
    const int index = getParamArray().indexOf(dynamic_cast<MidiParam*>(source));
    if (juce::isPositiveAndBelow(index, hosted.size()))
    {
        const auto v = getMidiParam(index)->getValue();
        if (hosted.getUnchecked(index)->getValue() != v)
            hosted.getUnchecked(index)->setValue(v);
    }
}

//==== Audio thread ===================================================================================
void PluginEffect::processLearn(juce::MidiBuffer& midi, juce::MidiBuffer& unused)
{
    mix.processMidi(midi, unused, {}, -1.0f);
    enabled.processMidi(midi, unused, {}, -1.0f);
    for (auto* p : getParamArray())
        p->processMidi(midi, unused, {}, -1.0f);
}

void PluginEffect::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedTryLock sl(lock);
    if (! sl.isLocked() || instance == nullptr)
        return;

    const int n = buffer.getNumSamples();
    // The instance works in place, so the buffer must cover its inputs and its outputs: a stereo
    // block with 4 inputs and 2 outputs needs 4 channels, the last two silent.
    const int channels = juce::jmax(buffer.getNumChannels(), instance->getTotalNumInputChannels(),
                                    instance->getTotalNumOutputChannels());
    // The final true keeps the storage already allocated as long as the new size fits into it.
    effectBuffer.setSize(channels, n, false, true, true);
    for (int c = 0; c < channels; ++c)
    {
        if (c < buffer.getNumChannels())
            effectBuffer.copyFrom(c, 0, buffer, c, 0, n);
        else
            effectBuffer.clear(c, 0, n);
    }
    calculateCurrentVolume();

    effectMidi.clear();
    // A copy, so that events the plug-in adds or removes do not alter the caller's buffer.
    effectMidi.addEvents(midi, 0, n, 0);
    instance->processBlock(effectBuffer, effectMidi);

    auto* builtIn = getBuiltIn();
    // Switched off means a wet gain of 0, not a skipped instance: it keeps running on the input,
    // and the switch fades instead of cutting.
    float g = enabled.getParamValue() != 0.0f ? mix.getParamValueProp() : 0.0f;
    if (builtIn != nullptr && builtIn->isLoading())
        g = 0.0f;
    fade.setTarget(g);
    // Wet gain at the block's start and end. With a ramp of 1000 samples from 0 to 1, blocks of
    // 256 end at 0.256, 0.512 and 0.768, and the fourth lands exactly on 1.
    const float s = fade.getCurrent(), e = fade.advance(n);

    // A mono instance's one output is the wet signal of both sides.
    const bool monoOut = instance->getTotalNumOutputChannels() == 1;
    for (int c = 0; c < juce::jmin(2, buffer.getNumChannels()); ++c)
    {
        // Dry and wet gains add up to 1 at both ends, so a wet gain of 0.256 leaves 0.744 dry.
        // Channels past the second are left dry.
        buffer.applyGainRamp(c, 0, n, 1.0f - s, 1.0f - e);
        buffer.addFromWithRamp(c, 0, effectBuffer.getReadPointer(monoOut ? 0 : c), n, s, e);
    }

    // After the mix: volume, pan and mute shape the slot's meters, not the block.
    processAudio(effectBuffer);
}
