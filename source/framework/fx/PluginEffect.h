#pragma once

#include "framework/fx/LinearFade.h"
#include "framework/nodes/AudioNode.h"
#include "framework/params/ObjectWithParamArray.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

class EffectsHost;
class InternalPlugin;

// The audio part of an effect slot: owns the hosted instance (a built-in effect or another maker's
// plug-in), runs it on a copy of the block, mixes it back with "Mix" and "enabled" through a fade, and
// mirrors the instance's parameters as MidiParams. Its AudioNode base is the slot's gain stage and meters:
// it runs on the wet copy after the mix, so it shapes what the slot's meters show, not the block.
class PluginEffect : public juce::AudioProcessorListener,
                     public juce::ReferenceCountedObject,
                     public AudioNode,
                     public juce::ChangeBroadcaster,
                     public ObjectWithParamArray,
                     public juce::ChangeListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PluginEffect>;
    static constexpr int initialLinkedParams = 10;
    static constexpr int defaultFadeSamples = 1000;

    explicit PluginEffect(EffectsHost* owner);
    ~PluginEffect() override;

    //==== Message thread =============================================================================
    // Takes ownership of an instance made elsewhere (built-in effects); replaces any present one. A
    // built-in is saved under its known-list identifier, so it reloads as the same type.
    void setPlugin(juce::AudioPluginInstance* newInstance, const juce::String& knownIdentifier = {});
    void removePlugin();
    // Hosted plug-ins: creates the instance through the known list; a failure keeps the present one.
    void loadPlugin(const juce::PluginDescription& description, bool enable);
    void createPluginInstance();
    void linkParameters();
    void refreshState();
    void loadScene(juce::ValueTree tree);
    void saveScene(juce::ValueTree tree);
    void loadMap(juce::ValueTree tree);
    void saveMap(juce::ValueTree tree);
    void prepareToPlay(double sampleRate, int blockSize);
    // The wet fade's ramp in samples (the node's own ramp is AudioNode::setFadeSpeed, in milliseconds).
    void setFadeSpeed(int numSamples);
    // Live mode: "enabled" becomes a momentary light blue switch, otherwise a gold toggle.
    void setLiveMode(bool on);

    // The slot's name is the hosted plug-in's; the node's own name (empty) is AudioNode::getName.
    juce::String getName() const;
    // Both bases keep scenes and settings: the effect's are its own, the parameter array's its linked ones.
    using ObjectWithParamArray::loadSettings;
    using ObjectWithParamArray::saveSettings;

    int getUID() const;
    bool isLoaded() const noexcept { return instance != nullptr; }
    bool isNativeEffect() const;
    juce::PluginDescription getLoadedPluginDesc() const;
    juce::AudioPluginInstance* getInstance() const noexcept { return instance.get(); }
    InternalPlugin* getBuiltIn() const;
    const juce::String& getIdentifier() const noexcept { return identifier; }
    ParameterValueObject* getParamAsValue(int index) override;

    // What shows a hosted instance (its windows, the rack rows) subscribes here and is told synchronously,
    // on the message thread, before the effect deletes the instance, so it lets go of it first. Views
    // subscribe, so the effect never needs to know them.
    struct InstanceLeavingListener
    {
        virtual ~InstanceLeavingListener() = default;
        // Every instance that goes (replaced, removed, or with its effect); told before instanceRemoved.
        virtual void instanceClosing(juce::AudioPluginInstance&) {}
        // Only an instance removed from its slot, which is left empty: a replaced one's slot wants its successor.
        virtual void instanceRemoved(juce::AudioPluginInstance&) {}
    };
    static void addInstanceLeavingListener(InstanceLeavingListener* listener);
    static void removeInstanceLeavingListener(InstanceLeavingListener* listener);

    // Test hook: receives the title and text of each load-error box instead of the box.
    using ErrorSink = std::function<void(const juce::String&, const juce::String&)>;
    static ErrorSink setErrorSink(ErrorSink sink);

    MidiParam& getEnabledParam() noexcept { return enabled; }
    MidiParam& getMixParam() noexcept { return mix; }
    MidiParam& getLiveParam() noexcept { return live; }

    juce::CriticalSection& getLock() noexcept { return lock; }
    // The state node is handed in by the load-save thread while the message thread may be applying it,
    // so every access goes through the lock (the audio thread never touches it).
    void clearState() { setStateNode({}); }
    juce::ValueTree getStateNode()
    {
        const juce::ScopedLock sl(lock);
        return stateNode;
    }
    void setStateNode(juce::ValueTree t)
    {
        const juce::ScopedLock sl(lock);
        stateNode = std::move(t);
    }

    //==== Audio thread ===============================================================================
    // Processes buffer in place. While the instance is being replaced or its state loaded (the lock is
    // held elsewhere) the block passes dry: the audio thread never waits here.
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    // The per-block learn pass of "Mix", "enabled" and the linked parameters.
    void processLearn(juce::MidiBuffer& midi, juce::MidiBuffer& unused);

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override { sendChangeMessage(); }
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void linkHostedParameter(int index, juce::AudioProcessorParameter& p);
    void linkBuiltInSwitches(InternalPlugin& builtIn);
    void applyLiveMode();
    // Deletes the instance; a replacement keeps the rows' slots wanting the new one.
    void releaseInstance(bool resetRows);
    MidiParam& makeSwitch(MidiParam& p);
    static ErrorSink& errorSink();
    static juce::ListenerList<InstanceLeavingListener>& instanceLeavingListeners();
    static void showLoadError(const juce::String& text);

    EffectsHost* owner;
    juce::ValueTree stateNode { "plugEffectNode" };
    LinearFade fade;
    juce::AudioBuffer<float> effectBuffer;
    juce::MidiBuffer effectMidi;
    juce::CriticalSection lock;
    MidiParam enabled, mix, live;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String identifier, pendingIdentifier;

    JUCE_DECLARE_NON_COPYABLE(PluginEffect)
};
