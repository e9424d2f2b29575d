#pragma once

#include "framework/learn/LearnGlow.h"
#include "framework/learn/MidiLearnMap.h"
#include "framework/learn/MidiMessageParsed.h"
#include "framework/util/SnapshotExchange.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// What one control has learnt (MIDI messages and one computer key), how it learns the next one, how
// incoming MIDI is matched against it, its learn menu and glow, and its MIDI map in the settings.
//
// Threads: the learnt messages and the settings tree are edited on the message thread (or the load/save
// thread in loadMap), serialised by one lock the audio thread never takes. The audio thread matches
// against an immutable copy of the messages that every edit publishes, and a message it learns waits in
// a lock-free slot until the message thread commits it (appends it, writes the map entry, shows the
// message). One audio thread per learner runs the audio-thread operations.
class MidiLearner : public juce::ChangeBroadcaster
{
public:
    static inline const juce::Identifier mappedKeyId { "mappedKey" };
    static inline const juce::Identifier midiMapId { "midiMap" };
    static inline const juce::Identifier mapEntryId { "mapEntry" };

    static constexpr int addMidiTriggerId = 221;
    static constexpr int clearTriggersId = 222;
    static constexpr int addKeyboardTriggerId = 223;
    static constexpr int keyLineId = 9999;
    static constexpr int firstMappedMessageId = 3;

    static inline const juce::String waitingForMidiText { " Waiting for Midi " };
    static inline const juce::String mappedText { "Mapped " };
    static inline const juce::String pressAnyKeyText { "Press any key to map it to this parameter" };

    static constexpr juce::uint32 keyLearnColour = 0xff00ffff;

    MidiLearner();
    ~MidiLearner() override;

    //==== Learning slots (a parameter forwards these to its master parameter) =========================
    virtual bool isMappedToMidi();
    virtual bool isKeyLearnEnabled();
    virtual void enableKeyLearn(bool shouldLearn);
    virtual juce::KeyPress getMappedKey();
    virtual void setMappedKey(const juce::KeyPress& key);
    virtual juce::OwnedArray<MidiMessageParsed>& getMappedMessages();
    virtual void mapMidiCommand(MidiMessageParsed& m);
    virtual void onMidiMatched(float, double) {}
    virtual int getMidiValue() { return 0; }
    virtual void clearMap();

    //==== Names ======================================================================================
    // Display name; the first non-empty one also becomes the host name, and the identifier while it is
    // still "none".
    void setName(const juce::String& n);
    // Identifier from n reduced to letters, digits and "_"; ignored when nothing is left.
    void setId(const juce::String& n);
    juce::String getName() const { return displayName; }
    juce::String getHostName() const { return hostName; }
    const juce::Identifier& getIdentifier() const noexcept { return identifier; }
    // The node name used in scenes and settings: the identifier, or "invalid" when it is empty.
    juce::Identifier getNodeId() const;
    static juce::String filterIdentifier(const juce::String& n);

    //==== Learning (message thread) ==================================================================
    // The next note or controller message that reaches processMidi is learnt.
    void mapNextMidi();
    // Marks the learnt controllers (or notes) of m's number as the low half of a 14-bit pair, or not.
    void setAsFineMessage(const juce::MidiMessage& m, bool fine);
    // Reads the key and the map from the learner's node in settingsTree, which later learning writes
    // into. An entry equal to one already held is skipped.
    void loadMap(juce::ValueTree settingsTree);
    juce::ValueTree getSettingsTree() const;
    // Sets every learnt message to v and queues it (as a note, or a controller of value v * 127) on the
    // outgoing MIDI at sample 1.
    void broadcastMidiFromChange(float v);
    juce::MidiBuffer& getOutgoingMidi() noexcept { return outgoingMidi; }

    //==== Menu and highlight (message thread) ========================================================
    juce::PopupMenu getMidiLearnMenu();
    // On mouse-down: while learning, repeats the waiting message; with control or the right button held,
    // shows the learn menu. Returns whether the click was taken.
    bool displayMenuIfAppropriate(juce::Component* c);
    void midiMenuCallback(int id);
    // What the control's highlight shows now.
    LearnGlow* getGlowEffect();

    //==== Audio thread ===============================================================================
    // One block's learn-and-match pass: while learning, the first note or controller message is learnt;
    // otherwise each matching note or controller message calls onMidiMatched. Returns whether any
    // matched. The second buffer is not used. Never allocates or waits.
    bool processMidi(juce::MidiBuffer& midi, juce::MidiBuffer& unused, juce::String device, float hostValue);
    // The same for one message (note-on, controller or pitch wheel learn; no 14-bit pass).
    bool processMidiMessage(juce::MidiMessage& m, juce::String device);
    // Whether a learnt message (fine ones only with includeFine) equals m; the entry takes m's value.
    bool isMappedTo(const juce::MidiMessage& m, juce::String device, bool full, bool includeFine);
    bool isEncoder(juce::MidiMessage& m);

    // The pass of processMidi in two steps, for owners that walk a block's events once for many learners:
    // beginMidiPass returns the map to match against, or null when there is nothing to do (MIDI
    // ignored, nothing learnt and not learning); matchEvent then takes one raw event.
    MidiLearnMap* beginMidiPass(float hostValue) noexcept;
    // The learnt messages as the audio thread matches them, also while MIDI is ignored: for an owner that
    // reads what a control has learnt and acts on it itself. Null when nothing was ever published.
    virtual const MidiLearnMap* getAudioMap() noexcept { return acquireMap(); }
    bool matchEvent(MidiLearnMap& map, const juce::uint8* data, int size, int time,
                    const juce::String& device) noexcept;

    // controller: value / 127; note-on: velocity; program change: its number; pitch wheel: position / 16129;
    // anything else (a note-off too) 0.
    static float getNormalizedValue(const juce::MidiMessage& m) noexcept;
    static float getNormalizedValue(const juce::uint8* data, int size) noexcept;

    //==== Settings and state (any thread) ============================================================
    void setInverted(bool b) noexcept { inverted = b; }
    bool isInverted() const noexcept { return inverted; }
    void setMidiIgnored(bool b) noexcept { midiIgnored = b; }
    bool isMidiIgnored() const noexcept { return midiIgnored; }
    bool isMidiLearnEnabled() const noexcept { return midiLearning; }
    // Whether some learnt message last matched with exactly 1.0 (as the audio thread saw it).
    bool isCurrentlyHeld() const noexcept { return heldEntries.load() > 0; }
    double getLastEventTime() const noexcept { return lastEventTime.load(); }

protected:
    juce::ValueTree getLearnerNode();

    std::atomic<bool> midiLearning { false };
    bool keyLearning = false;
    juce::KeyPress mappedKey;
    LearnGlow glowEffect;
    std::atomic<double> lastEventTime { 0.0 };
    juce::MidiBuffer outgoingMidi;
    juce::OwnedArray<MidiMessageParsed> learntMessages;
    juce::StringArray devices;
    float currentValue = -1.0f; // audio thread
    juce::Identifier identifier { "none" };
    juce::ValueTree settings { "settings" };
    juce::String displayName, hostName;
    std::atomic<bool> inverted { false };
    std::atomic<bool> midiIgnored { false };

private:
    // A message the audio thread learnt, waiting for the message thread.
    struct PendingLearn
    {
        enum State
        {
            empty,
            writing,
            ready
        };
        std::atomic<int> state { empty };
        juce::uint8 bytes[3] {};
        int size = 0;
        juce::String device; // empty whenever the slot is empty, so the audio thread never frees a name
    };

    struct CommitTimer : public juce::Timer
    {
        explicit CommitTimer(MidiLearner& l) : learner(l) {}
        void timerCallback() override;
        MidiLearner& learner;
    };

    struct Anchor
    {
        explicit Anchor(MidiLearner& l) : learner(l) {}
        MidiLearner& learner;
        JUCE_DECLARE_WEAK_REFERENCEABLE(Anchor)
    };

    static MidiMessageParsed entryToMessage(const juce::ValueTree& entry);
    void publishMap(); // under mapLock
    void commitPendingLearn();
    void discardPendingLearn();
    bool recordLearn(const juce::uint8* data, int size, const juce::String& device, double time) noexcept;
    void setEntryValue(MidiLearnMap& map, int index, float v) noexcept;
    // The coarse pass, then (withFine) the pass over the low halves of 14-bit pairs.
    bool matchMessage(MidiLearnMap& map, juce::uint32 key, const juce::uint8* data, int size, double time,
                      const juce::String& device, bool withFine) noexcept;
    MidiLearnMap* acquireMap() noexcept;

    juce::CriticalSection mapLock;
    juce::uint32 mapGeneration = 0;
    SnapshotExchange<MidiLearnMap> audioMaps;
    std::atomic<int> heldEntries { 0 };
    PendingLearn pendingLearn;
    CommitTimer commitTimer { *this };
    Anchor anchor { *this };
};
