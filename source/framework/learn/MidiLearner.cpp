/*
 * Keeps a learner's mappings in step in three places: the learnt messages, the settings node they
 * are stored in, and the immutable map published for the audio thread. Changes to the set of
 * learnt messages are made under mapLock and end in publishMap. Learning starts with mapNextMidi,
 * which raises a flag and starts a timer; the timer polls the pending slot, and once that is ready
 * commitPendingLearn empties it and passes the message to mapMidiCommand. loadMap rebuilds
 * messages from stored entries and merges them into those already held.
 */
#include "framework/learn/MidiLearner.h"

#include "framework/util/SharedHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int commitIntervalMs = 20;

const juce::Identifier deviceId { "device" }, typeId { "type" }, channelId { "channel" }, numberId { "number" };
const juce::Identifier valueId { "midiValueNormalized" }, deviceModeId { "deviceMode" }, fineId { "fine" };
const juce::Identifier controllerNumberId { "controllerNumber" }, controllerValueId { "controllerValue" };
} // namespace

MidiLearner::MidiLearner()
{
    const juce::ScopedLock sl(mapLock);
    // Publishes an empty map at once, so that one exists before anything is learnt.
    publishMap();
}

// The timer's callback reaches back into the learner, so it is stopped before the members are
// destroyed.
MidiLearner::~MidiLearner() { commitTimer.stopTimer(); }

//==== Learning slots ===================================================================================
bool MidiLearner::isMappedToMidi() { return ! learntMessages.isEmpty() || mappedKey.getKeyCode() != 0; }

bool MidiLearner::isKeyLearnEnabled() { return keyLearning; }

void MidiLearner::enableKeyLearn(bool shouldLearn)
{
    keyLearning = shouldLearn;
    sendChangeMessage();
}

juce::KeyPress MidiLearner::getMappedKey() { return mappedKey; }

void MidiLearner::setMappedKey(const juce::KeyPress& key)
{
    const juce::ScopedLock sl(mapLock);
    mappedKey = key;
    keyLearning = false;
    // Stored as text, which loadMap turns back into a key press with createFromDescription.
    getLearnerNode().setProperty(mappedKeyId, key.getTextDescription(), nullptr);
    sendChangeMessage();
}

juce::OwnedArray<MidiMessageParsed>& MidiLearner::getMappedMessages() { return learntMessages; }

void MidiLearner::mapMidiCommand(MidiMessageParsed& m)
{
    const juce::ScopedLock sl(mapLock);
    learntMessages.add(new MidiMessageParsed(m));
    midiLearning = false;
    devices.addIfNotAlreadyThere(m.device);

    auto map = getLearnerNode().getOrCreateChildWithName(midiMapId, nullptr);
    juce::ValueTree entry(mapEntryId);
    entry.setProperty(deviceId, m.device, nullptr);
    entry.setProperty(typeId, m.getType(), nullptr);
    entry.setProperty(channelId, m.message.getChannel(), nullptr);
    // The second raw byte is the note, controller or program number: controller 7 on channel 1 is
    // B0 07 and a value, so 7 is stored. A message of a single byte stores 0.
    entry.setProperty(numberId, m.message.getRawDataSize() > 1 ? m.message.getRawData()[1] : 0, nullptr);
    entry.setProperty(valueId, m.value, nullptr);
    entry.setProperty(deviceModeId, m.deviceMode, nullptr);
    entry.setProperty(fineId, m.fine, nullptr);
    if (m.message.isController())
    {
        entry.setProperty(controllerNumberId, m.message.getControllerNumber(), nullptr);
        entry.setProperty(controllerValueId, m.message.getControllerValue(), nullptr);
    }
    // The newest entry goes to the front of the tree, whereas learntMessages appends it, so a
    // learner loaded afresh holds its messages newest first.
    map.addChild(entry, 0, nullptr);

    publishMap();
    sendChangeMessage();
}

void MidiLearner::clearMap()
{
    const juce::ScopedLock sl(mapLock);
    learntMessages.clear();
    auto node = getLearnerNode();
    node.getOrCreateChildWithName(midiMapId, nullptr).removeAllChildren(nullptr);
    midiLearning = false;
    // Without this, the timer could commit a message captured before the clear and put it into the
    // emptied map.
    discardPendingLearn();
    mappedKey = {};
    node.removeProperty(mappedKeyId, nullptr);

    // Indices now stand for other entries; the new generation makes adoptCurrentValues refuse the
    // old map's run values.
    ++mapGeneration;
    publishMap();
}

//==== Names ============================================================================================
void MidiLearner::setName(const juce::String& n)
{
    displayName = n;
    if (hostName.isEmpty())
        hostName = n;

    if (n.isNotEmpty())
    {
        // The identifier is taken from a name only while it is still "none", so a later rename
        // changes what is displayed but not the node the mappings are stored under. "Cutoff 1"
        // gives "Cutoff1", and a name with no usable character leaves "none".
        if (identifier == juce::Identifier("none"))
            if (auto filtered = filterIdentifier(n); filtered.isNotEmpty())
                identifier = filtered;
        sendChangeMessage();
    }
}

void MidiLearner::setId(const juce::String& n)
{
    const auto filtered = filterIdentifier(n);
    if (filtered.isEmpty())
        return;

    identifier = filtered;
    // The display name takes the text as given, not the filtered form.
    if (displayName.isEmpty())
        setName(n);
}

juce::Identifier MidiLearner::getNodeId() const
{
    // The fallback keeps getLearnerNode from creating a child with an empty name.
    return identifier.isValid() && identifier.toString().isNotEmpty() ? identifier : juce::Identifier("invalid");
}

juce::String MidiLearner::filterIdentifier(const juce::String& n)
{
    // Characters are dropped, not replaced, so "Osc 1" and "Osc-1" both become "Osc1" and would
    // share one node in the same settings tree.
    return n.retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

//==== Learning =========================================================================================
void MidiLearner::mapNextMidi()
{
    // Raised before the timer starts, because the callback stops the timer when it finds learning
    // off and the slot empty.
    midiLearning = true;
    displayMessageWindow(waitingForMidiText);
    sendChangeMessage();
    commitTimer.startTimer(commitIntervalMs);
}

void MidiLearner::CommitTimer::timerCallback()
{
    learner.commitPendingLearn();
    // Both conditions count: learning can be over while the slot still holds something, and the
    // timer must go on until that has been dealt with.
    if (! learner.midiLearning && learner.pendingLearn.state.load() == PendingLearn::empty)
        stopTimer();
}

void MidiLearner::commitPendingLearn()
{
    // The acquire load keeps the reads of the bytes, size and device below from moving ahead of
    // this check.
    if (pendingLearn.state.load(std::memory_order_acquire) != PendingLearn::ready)
        return;

    const juce::MidiMessage m(pendingLearn.bytes, pendingLearn.size);
    const auto device = pendingLearn.device;
    pendingLearn.device = {};
    // Comes after everything has been copied out, since from here on the slot may be filled again.
    // The device was cleared first, so the next name assigned to it has no old text to free.
    pendingLearn.state.store(PendingLearn::empty, std::memory_order_release);

    MidiMessageParsed parsed(m, device);
    mapMidiCommand(parsed); // through the slot, so that a parameter learns into its master's map
    displayMessageWindow(mappedText + device + m.getDescription());
}

void MidiLearner::discardPendingLearn()
{
    // Only a ready slot is emptied; in any other state its contents are not this method's to
    // touch.
    if (pendingLearn.state.load(std::memory_order_acquire) != PendingLearn::ready)
        return;
    pendingLearn.device = {};
    pendingLearn.state.store(PendingLearn::empty, std::memory_order_release);
}

void MidiLearner::setAsFineMessage(const juce::MidiMessage& m, bool fine)
{
    const juce::ScopedLock sl(mapLock);
    auto map = getLearnerNode().getOrCreateChildWithName(midiMapId, nullptr);

    const auto markFirstEntry = [&map, fine](const juce::Identifier& key, int number) {
        for (auto entry : map)
            if (entry.hasType(mapEntryId) && entry.hasProperty(key) && static_cast<int>(entry[key]) == number)
                return void(entry.setProperty(fineId, fine, nullptr));
    };

    for (auto* e : learntMessages)
    {
        if (e->message.isController() && m.isController()
            && e->message.getControllerNumber() == m.getControllerNumber())
        {
            e->fine = fine;
            markFirstEntry(controllerNumberId, m.getControllerNumber());
        }
        else if (e->message.isNoteOnOrOff() && m.isNoteOnOrOff() && e->message.getNoteNumber() == m.getNoteNumber())
        {
            e->fine = fine;
            markFirstEntry(numberId, m.getNoteNumber());
        }
    }
    // The fine flag is part of the published map's keys, so the audio thread sees the change only
    // through a new map. The generation stays, as the entries keep their indices.
    publishMap();
}

void MidiLearner::broadcastMidiFromChange(float v)
{
    const juce::ScopedLock sl(mapLock);
    for (auto* e : learntMessages)
    {
        e->value = v;
        // This alters notes only, which is why a controller event is built anew below. There v is
        // scaled and truncated, so 0.5 gives 63, and v is expected within 0 to 1.
        e->message.setVelocity(v);

        if (e->message.isNoteOnOrOff())
            outgoingMidi.addEvent(e->message, 1);
        else if (e->message.isController())
            outgoingMidi.addEvent(juce::MidiMessage::controllerEvent(e->message.getChannel(),
                                                                     e->message.getControllerNumber(),
                                                                     static_cast<int>(v * 127.0f)),
                                  1);
        else
            outgoingMidi.addEvent(juce::MidiMessage(), 1);
    }
}

//==== Map storage ======================================================================================
juce::ValueTree MidiLearner::getLearnerNode() { return settings.getOrCreateChildWithName(getNodeId(), nullptr); }

juce::ValueTree MidiLearner::getSettingsTree() const
{
    const juce::ScopedLock sl(mapLock);
    // A ValueTree is a handle to shared data: the lock covers copying the handle, not what the
    // caller then does with the tree.
    return settings;
}

// Copies the whole list, so callers hold mapLock to keep learntMessages from changing meanwhile.
void MidiLearner::publishMap() { audioMaps.publish(std::make_unique<MidiLearnMap>(learntMessages, mapGeneration)); }

void MidiLearner::loadMap(juce::ValueTree settingsTree)
{
    // Without a usable identifier the mappings would be looked up under the fallback node, so
    // nothing is loaded and the present map stays.
    if (! identifier.isValid() || identifier.toString().isEmpty() || ! settingsTree.isValid())
        return;

    const juce::ScopedLock sl(mapLock);
    // The tree is shared, not copied: later edits by this learner are written straight into the
    // caller's settings.
    settings = settingsTree;
    auto node = getLearnerNode();

    // A node without a stored key leaves the present one in place.
    if (const auto key = node[mappedKeyId].toString(); key.isNotEmpty())
        mappedKey = juce::KeyPress::createFromDescription(key);

    for (const auto& entry : node.getOrCreateChildWithName(midiMapId, nullptr))
    {
        if (! entry.hasType(mapEntryId))
            continue;

        auto parsed = entryToMessage(entry);
        // Messages already held are not cleared first, so loading the same tree twice adds nothing
        // the second time.
        const auto isHeld = std::any_of(learntMessages.begin(), learntMessages.end(),
                                        [&parsed](const MidiMessageParsed* held) { return parsed.isEqualTo(*held); });
        if (isHeld)
            continue; // a map that repeats an entry keeps the first of them and the rest of the map

        // Read only for an entry that is added; the flag of a repeated one is ignored.
        parsed.fine = entry.getProperty(fineId, false);
        learntMessages.add(new MidiMessageParsed(parsed));
        devices.addIfNotAlreadyThere(parsed.device);
    }
    // Loading only appends, so the generation is unchanged and run values of earlier entries can
    // still be adopted.
    publishMap();
}

MidiMessageParsed MidiLearner::entryToMessage(const juce::ValueTree& entry)
{
    MidiMessageParsed e;
    e.device = entry[deviceId].toString();
    const auto storedValue = static_cast<float>(static_cast<double>(entry[valueId]));
    // Stored text can yield infinity or NaN, which would otherwise travel on as the entry's value.
    e.value = std::isfinite(storedValue) ? storedValue : 0.0f;
    e.deviceMode = entry.getProperty(deviceModeId, 0);

    const auto type = entry[typeId].toString();
    // Stored numbers are forced into MIDI's ranges before messages are built from them: a missing
    // channel reads as 0 and becomes 1, and a number of 200 becomes 127.
    const int channel = juce::jlimit(1, 16, static_cast<int>(entry[channelId]));
    const int number = juce::jlimit(0, 127, static_cast<int>(entry[numberId]));
    const int controllerValue = juce::jlimit(0, 127, static_cast<int>(entry.getProperty(controllerValueId, 0)));

    if (type == "NoteOn")
        e.message = juce::MidiMessage::noteOn(channel, number, juce::jlimit(0.0f, 1.0f, e.value));
    else if (type == "Control")
        e.message = juce::MidiMessage::controllerEvent(channel, number, controllerValue);
    else if (type == "Program")
        e.message = juce::MidiMessage::programChange(channel, number);
    else if (type == "PitchWheel")
        e.message = juce::MidiMessage::pitchWheel(channel, number);
    // A type other than these four leaves the default message in place, while the device, value
    // and device mode are still returned.
    return e;
}
