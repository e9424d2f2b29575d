#include "framework/learn/MidiLearner.h"

MidiLearner::~MidiLearner() = default;

bool MidiLearner::isMappedToMidi()
{
    return ! learntMessages.isEmpty() || mappedKey.getKeyCode() != 0;
}

bool MidiLearner::isKeyLearnEnabled() { return keyLearning; }

void MidiLearner::enableKeyLearn(bool shouldLearn)
{
    keyLearning = shouldLearn;
    sendChangeMessage();
}

juce::KeyPress MidiLearner::getMappedKey() { return mappedKey; }

void MidiLearner::setMappedKey(const juce::KeyPress& key)
{
    mappedKey = key;
    keyLearning = false;
    getLearnerNode().setProperty(mappedKeyId, key.getTextDescription(), nullptr);
    sendChangeMessage();
}

juce::OwnedArray<MidiMessageParsed>& MidiLearner::getMappedMessages() { return learntMessages; }

void MidiLearner::mapMidiCommand(MidiMessageParsed& m)
{
    learntMessages.add(new MidiMessageParsed(m));
    midiLearning = false;
    devices.addIfNotAlreadyThere(m.device);

    auto map = getLearnerNode().getOrCreateChildWithName(midiMapId, nullptr);
    juce::ValueTree entry(mapEntryId);
    entry.setProperty("device", m.device, nullptr);
    entry.setProperty("type", m.getType(), nullptr);
    entry.setProperty("channel", m.message.getChannel(), nullptr);
    entry.setProperty("number", m.message.getRawDataSize() > 1 ? m.message.getRawData()[1] : 0, nullptr);
    entry.setProperty("midiValueNormalized", m.value, nullptr);
    entry.setProperty("deviceMode", m.deviceMode, nullptr);
    entry.setProperty("fine", m.fine, nullptr);
    if (m.message.isController())
    {
        entry.setProperty("controllerNumber", m.message.getControllerNumber(), nullptr);
        entry.setProperty("controllerValue", m.message.getControllerValue(), nullptr);
    }
    map.addChild(entry, 0, nullptr);
    sendChangeMessage();
}

void MidiLearner::clearMap()
{
    learntMessages.clear();
    auto node = getLearnerNode();
    node.getOrCreateChildWithName(midiMapId, nullptr).removeAllChildren(nullptr);
    midiLearning = false;
    mappedKey = {};
    node.removeProperty(mappedKeyId, nullptr);
}

void MidiLearner::setName(const juce::String& n)
{
    displayName = n;
    if (hostName.isEmpty())
        hostName = n;

    if (n.isNotEmpty())
    {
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
    if (displayName.isEmpty())
        setName(n);
}

juce::Identifier MidiLearner::getNodeId() const
{
    return identifier.isValid() && identifier.toString().isNotEmpty() ? identifier : juce::Identifier("invalid");
}

juce::String MidiLearner::filterIdentifier(const juce::String& n)
{
    return n.retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

bool MidiLearner::isCurrentlyHeld() const
{
    for (auto* m : learntMessages)
        if (m->currentValue == 1.0f)
            return true;
    return false;
}

juce::ValueTree MidiLearner::getLearnerNode()
{
    return settings.getOrCreateChildWithName(getNodeId(), nullptr);
}

void MidiLearner::loadMap(juce::ValueTree settingsTree)
{
    if (! identifier.isValid() || identifier.toString().isEmpty() || ! settingsTree.isValid())
        return;

    settings = settingsTree;
    auto node = getLearnerNode();

    if (const auto key = node[mappedKeyId].toString(); key.isNotEmpty())
        mappedKey = juce::KeyPress::createFromDescription(key);

    for (const auto& entry : node.getOrCreateChildWithName(midiMapId, nullptr))
    {
        if (! entry.hasType(mapEntryId))
            continue;

        auto parsed = entryToMessage(entry);
        for (auto* held : learntMessages)
            if (parsed.isEqualTo(*held))
                return; // a map that repeats an entry is read up to the repetition

        parsed.fine = entry.getProperty("fine", false);
        learntMessages.add(new MidiMessageParsed(parsed));
        devices.addIfNotAlreadyThere(parsed.device);
    }
}

MidiMessageParsed MidiLearner::entryToMessage(const juce::ValueTree& entry)
{
    MidiMessageParsed e;
    e.device = entry["device"].toString();
    e.value = entry["midiValueNormalized"];
    e.deviceMode = entry.getProperty("deviceMode", 0);

    const auto type = entry["type"].toString();
    const int channel = juce::jlimit(1, 16, static_cast<int>(entry["channel"]));
    const int number = juce::jlimit(0, 127, static_cast<int>(entry["number"]));
    const int controllerValue = juce::jlimit(0, 127, static_cast<int>(entry.getProperty("controllerValue", 0)));

    if (type == "NoteOn")
        e.message = juce::MidiMessage::noteOn(channel, number, juce::jlimit(0.0f, 1.0f, e.value));
    else if (type == "Control")
        e.message = juce::MidiMessage::controllerEvent(channel, number, controllerValue);
    else if (type == "Program")
        e.message = juce::MidiMessage::programChange(channel, number);
    else if (type == "PitchWheel")
        e.message = juce::MidiMessage::pitchWheel(channel, number);
    return e;
}
