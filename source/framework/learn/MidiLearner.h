#pragma once

#include "framework/learn/MidiMessageParsed.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

// What one control has learnt: its names and settings identifier, the learnt MIDI messages and key,
// and the settings node its map is written into. Matching incoming MIDI, the learn menu and the glow
// are added with MIDI learn itself.
class MidiLearner : public juce::ChangeBroadcaster
{
public:
    static inline const juce::Identifier mappedKeyId { "mappedKey" };
    static inline const juce::Identifier midiMapId { "midiMap" };
    static inline const juce::Identifier mapEntryId { "mapEntry" };

    MidiLearner() = default;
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

    //==== Settings ===================================================================================
    void setInverted(bool b) noexcept { inverted = b; }
    bool isInverted() const noexcept { return inverted; }
    void setMidiIgnored(bool b) noexcept { midiIgnored = b; }
    bool isMidiIgnored() const noexcept { return midiIgnored; }
    bool isMidiLearnEnabled() const noexcept { return midiLearning; }
    bool isCurrentlyHeld() const;

    // Makes settings the tree later learning writes into, and reads the key and the map from the
    // learner's node in it.
    void loadMap(juce::ValueTree settingsTree);
    juce::ValueTree getSettingsTree() const { return settings; }

protected:
    juce::ValueTree getLearnerNode();

    bool midiLearning = false;
    bool keyLearning = false;
    juce::KeyPress mappedKey;
    double lastEventTime = 0.0;
    juce::OwnedArray<MidiMessageParsed> learntMessages;
    juce::StringArray devices;
    float currentValue = -1.0f;
    juce::Identifier identifier { "none" };
    juce::ValueTree settings { "settings" };
    juce::String displayName, hostName;
    bool inverted = false;
    bool midiIgnored = false;

private:
    static MidiMessageParsed entryToMessage(const juce::ValueTree& entry);
};
