#pragma once

#include "framework/fx/PluginEffect.h"

class EffectsHost;

// One slot of an effects chain. Requests only change the wanted description and post; the message
// thread then brings the slot's effect to it (refreshLoadedPlugin). Its ten placeholder parameters are
// what the rack and MIDI learn address; they are linked to the effect's once a plug-in is loaded.
class PluginReferencer : public juce::ChangeBroadcaster,
                         public juce::ReferenceCountedObject,
                         public juce::ChangeListener,
                         public ObjectWithParamArray
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PluginReferencer>;
    static constexpr int numPlaceholders = 10;

    PluginReferencer(EffectsHost* host, int slotNumber);
    ~PluginReferencer() override;

    //==== Message thread (requests also from the load/save thread) ===================================
    bool isLoaded() const noexcept { return effect->isLoaded(); }
    // True from a restored scene's request until the message thread has carried it out, and while the
    // built-in effect the slot holds applies its state. Never waits: the audio thread asks it too.
    bool isLoading();
    void loadPlugin(const juce::PluginDescription& description, bool resetState);
    // A plug-in menu's result: the effects list, the instruments list, or with both flags every known
    // plug-in. A result that is no plug-in item loads nothing.
    void loadPlugin(int menuResult, bool effects, bool instruments);
    void removePlugin();
    void destroyPlugin();
    void refreshLoadedPlugin();
    // Opens or raises the window of the hosted plug-in (defined beside the window, in ui/plugins/).
    void showPlugUI();
    juce::PluginDescription getWantedDescription() const;
    // The slot's row in the rack, owned by the caller (defined beside the row, in ui/rack/).
    juce::Component* getEffectRowItem();
    // Replaces the slot's effect; a null one leaves the slot with a new, empty effect.
    void setPluginEffect(PluginEffect* newEffect);
    // Takes an instance made elsewhere into the slot's effect. The slot then wants what it holds, so that no
    // later reconciliation removes it, and its parameters are linked to the instance's.
    void adoptInstance(juce::AudioPluginInstance* instance);

    void loadScene(juce::ValueTree tree);
    void saveScene(juce::ValueTree tree);
    void loadMap(juce::ValueTree tree);
    void saveMap(juce::ValueTree tree);

    static void setSortBy(juce::KnownPluginList::SortMethod m) noexcept { plugSortMethod = (int) m; }
    static juce::KnownPluginList::SortMethod getSortBy() noexcept
    {
        return (juce::KnownPluginList::SortMethod) plugSortMethod;
    }

    void setHostName(const juce::String& n) { hostName = n; }
    const juce::String& getHostName() const noexcept { return hostName; }

    //==== Any thread =================================================================================
    PluginEffect* getEffect() const noexcept { return effect.get(); }

    //==== Audio thread ===============================================================================
    // The slot's learn pass: its placeholder parameters and its effect's own.
    void processLearn(juce::MidiBuffer& midi, juce::MidiBuffer& unused);
    // Runs the effect on the block; while setPluginEffect swaps the effect the block passes dry.
    void processEffect(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

private:
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void setParamsEnabled(bool on);
    void postLoadRequest();
    void setWanted(const juce::PluginDescription& description);

    EffectsHost* host;
    PluginEffect::Ptr effect;
    juce::SpinLock effectSwap; // held by the audio thread while it uses the effect
    juce::ChangeBroadcaster loadRequest;
    // A restore on the load-save thread sets it while the message thread carries out the last request.
    juce::CriticalSection wantedLock;
    juce::PluginDescription wanted;
    // Scene requests posted and carried out: they differ while the message thread has one to do.
    std::atomic<int> requestsPosted { 0 }, requestsHandled { 0 };
    // What the last look found while nothing stood in its way; it stands while the effect's lock is busy.
    std::atomic<bool> builtInWasLoading { false };
    juce::String hostName { "host" };
    static inline int plugSortMethod = 3; // sort by manufacturer

    JUCE_DECLARE_WEAK_REFERENCEABLE(PluginReferencer)
    JUCE_DECLARE_NON_COPYABLE(PluginReferencer)
};
