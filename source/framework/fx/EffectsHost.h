#pragma once

#include "framework/fx/LinearFade.h"
#include "framework/fx/PluginReferencer.h"
#include "framework/params/ObjectWithParamArray.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

class InternalPlugin;

// The rack of effect slots a plug-in object owns. Slots run one after another on the owner's block;
// "FX Mix" mixes the result with the dry block and "FX Enable" fades the whole chain in and out.
class EffectsHost : public juce::ChangeBroadcaster, public juce::ChangeListener, public ObjectWithParamArray
{
public:
    static constexpr int maxSlots = 12;

    explicit EffectsHost(InternalPlugin* owner = nullptr);
    explicit EffectsHost(const juce::String& hostName) : EffectsHost() { setName(hostName); }
    ~EffectsHost() override;

    //==== Message thread =============================================================================
    juce::String getName() const { return name.toString(); }
    void setName(const juce::String& n);
    void setDisplayName(const juce::String& n) { displayName = n; }
    const juce::String& getDisplayName() const noexcept { return displayName; }
    InternalPlugin* getOwner() const noexcept { return owner; }

    // Appends an empty slot under the message manager's lock. A worker thread waits for that lock only
    // until it is asked to stop; nothing is added then.
    void addEffect();
    int getNumSlots() const noexcept { return publishedSlots.load(std::memory_order_acquire); }
    PluginReferencer::Ptr getPluginRef(int index);
    PluginEffect* getEffect(int index) const;
    PluginEffect* getLastEffect() const;
    int getEffectWithName(const juce::String& effectName) const;
    void swapEffects(int a, int b);

    // A slot's hosted plug-in (null while the slot is empty or out of range) and the slot's own
    // parameter array.
    virtual juce::AudioPluginInstance* getPlugin(int index) const;
    virtual const ObjectWithParamArray* getSlotParamArray(int index) const;
    // Loads into the first empty slot, appending one when all are full; false once twelve are full.
    virtual bool loadEffect(std::unique_ptr<juce::PluginDescription> description);

    //==== Slots by their effects (EffectsHostOperations.cpp) =========================================
    // Takes ownership of an instance made elsewhere and puts it into the first slot that hosts nothing,
    // appending a slot when every one is occupied; false (the instance deleted) once twelve are full.
    bool loadEffect(juce::AudioPluginInstance* instance);
    // The known plug-in at that index of the shared list, through loadEffect(description); false for an
    // index outside the list.
    bool loadEffect(int knownIndex);
    // Empties every slot that holds the effect; the slots stay. Off the message thread it is posted there.
    void removeEffect(PluginEffect* effect);
    // The first slot whose effect's unique id is uid (0 for an empty slot), -1 when none.
    int getIndexOfEffect(int uid) const;
    // Whether some slot is still bringing its effect to what it was asked to hold: a load request not yet
    // carried out, or a built-in effect applying its state. Any thread, the audio thread among them.
    bool isLoading() const;

    MidiParam& getMixParam() noexcept { return fxMix; }
    MidiParam& getEnableParam() noexcept { return fxEnable; }
    float getWetGain() const noexcept { return fade.getCurrent(); }
    void setFadeSpeed(int numSamples) { fade.setRampLength(numSamples); }

    // One sub-menu per slot listing its parameters (id 2000 + 50 * slot + index, the current one
    // ticked), then "Add Effect" with the known plug-ins by category.
    juce::PopupMenu getEffectsAsMenu(int currentItemId);

    void saveEffectsChain(juce::ValueTree parent);
    void loadEffectsChain(juce::ValueTree parent);
    void saveMap(juce::ValueTree tree);
    void loadMap(juce::ValueTree tree);
    // Appends the slots a stored map names, loading nothing into them; false when the calling thread was
    // asked to stop first. Slots are added under the message manager's lock, so a worker that is about to
    // hold a lock the message thread may wait for grows the chain beforehand.
    bool growToMap(const juce::ValueTree& tree);

    void changeListenerCallback(juce::ChangeBroadcaster*) override { sendChangeMessage(); }

    //==== Rack user interface (message thread) =======================================================
    // Defined beside the rows (ui/rack/EffectsHostRack.cpp), so that the chain never includes its views.
    class EffectsMixUI;

    // The control panels a subclass offers by name, and a new panel for one of them (owned by the caller).
    virtual juce::StringArray getListOfControls() { return {}; }
    virtual juce::Component* createCustomControl(int index);
    virtual void focus() {}
    // New rows owned by the caller: the mix row, the control-panel row, then one row per slot.
    virtual juce::Array<juce::Component*> buildUIArray();
    // The rows with their stored widths and control panels applied.
    juce::Array<juce::Component*> getUIArray();
    // One new row by its rack position (0 mix, 1 control panel, 2 and above the slots); null past the end.
    juce::Component* getControlComp(int index);
    // Row widths and shown control panels, kept in memory for the chain's life.
    void saveUIState(juce::Array<juce::Component*> rows);
    void reloadUIState(juce::Array<juce::Component*> rows);
    const juce::ValueTree& getUIState() const noexcept { return uiState; }
    // The panel of that name (exact case), or null when the chain offers none.
    juce::Component* createControlWithName(const juce::String& controlName);

    //==== Audio thread (prepareToPlay also from the host's thread) ===================================
    void setPlayHead(juce::AudioPlayHead* p);
    juce::AudioPlayHead* getPlayHead() const noexcept { return playHead; }
    void prepareToPlay(double sampleRate, int blockSize);
    // The chain's one MIDI learn pass of the block: its own parameters and every slot's.
    void processMidi(juce::MidiBuffer& midiIn, juce::MidiBuffer& midiOut);
    void applyEffects(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

private:
    static int clampSlotCount(const juce::var& v);
    // Appends slots up to n; false when the loading thread is stopping or no slot could be added.
    bool growTo(int n);
    PluginReferencer* slotForAudio(int index) const noexcept;

    InternalPlugin* owner;
    juce::Value name;
    juce::ValueTree uiState { "UIState" };
    juce::String displayName;
    MidiParam fxMix, fxEnable;
    LinearFade fade;
    juce::AudioBuffer<float> dryCopy;
    juce::MidiBuffer effectMidi;
    juce::AudioPlayHead* playHead = nullptr;

    // The slots own their storage in slots; the audio thread reads the lock-free mirror, published in
    // order, so appends and swaps never make it wait or see a slot half-added.
    juce::ReferenceCountedArray<PluginReferencer, juce::CriticalSection> slots;
    std::array<std::atomic<PluginReferencer*>, maxSlots> audioSlots {};
    std::atomic<int> publishedSlots { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE(EffectsHost)
    JUCE_DECLARE_NON_COPYABLE(EffectsHost)
};
