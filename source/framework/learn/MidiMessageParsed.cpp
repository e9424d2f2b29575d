/*
 * Reduces a MIDI message to a value, a type name and a compact key for comparing. Values read from
 * a message come from valueOf, whose callers differ only in the controller floor they pass. Both
 * isEqualTo overloads end in rawBytesEqual, which relies on matchKey; MidiLearner looks up its map
 * by the same key, so a new key layout affects both.
 */
#include "framework/learn/MidiMessageParsed.h"

MidiMessageParsed::MidiMessageParsed(int controller, const juce::String& deviceName)
    : device(deviceName), message(juce::MidiMessage::controllerEvent(1, juce::jlimit(0, 127, controller), 0)),
      encoder(true)
{}

MidiMessageParsed::MidiMessageParsed(const juce::MidiMessage& m, juce::MidiInput* input)
    : message(m), value(valueOf(m, 4))
{
    if (input != nullptr)
        device = input->getName();
}

MidiMessageParsed::MidiMessageParsed(const juce::MidiMessage& m, const juce::String& deviceName)
    : device(deviceName), message(m), value(valueOf(m, 0))
{}

void MidiMessageParsed::setValueFromIncomingMidi(const juce::MidiMessage& m) { value = valueOf(m, 3); }

float MidiMessageParsed::valueOf(const juce::MidiMessage& m, int controllerFloor)
{
    // Controller values stay raw, so 100 gives 100.0 and not 100 / 127, whereas note velocity runs
    // from 0 to 1.
    if (m.isController())
        return m.getControllerValue() < controllerFloor ? 0.0f : static_cast<float>(m.getControllerValue());
    if (m.isNoteOn())
        return m.getFloatVelocity();
    if (m.isProgramChange())
        return static_cast<float>(m.getProgramChangeNumber());
    if (m.isPitchWheel())
        return static_cast<float>(m.getPitchWheelValue()) / 16129.0f;
    return 0.0f;
}

juce::String MidiMessageParsed::getType() const
{
    if (message.isNoteOnOrOff())
        return "NoteOn";
    if (message.isController())
        return "Control";
    if (message.isProgramChange())
        return "Program";
    if (message.isPitchWheel())
        return "PitchWheel";
    return {};
}

juce::uint32 MidiMessageParsed::matchKey(const juce::uint8* data, int size) noexcept
{
    if (size <= 0)
        return 0;

    const auto sizeBits = static_cast<juce::uint32>(juce::jmin(size, 255)) << 16;
    // The mask accepts status 0x80 and 0x90 alike, and the on/off bit is then dropped: bytes 93 3c
    // 40 and 83 3c 00 both give 0x03833c.
    if (size >= 2 && (data[0] & 0xe0) == 0x80)
        return sizeBits | static_cast<juce::uint32>(0x80 | (data[0] & 0x0f)) << 8 | data[1];
    return sizeBits | static_cast<juce::uint32>(data[0]) << 8 | (size >= 2 ? data[1] : 0);
}

bool MidiMessageParsed::rawBytesEqual(const juce::uint8* a, int sizeA, const juce::uint8* b, int sizeB,
                                      bool full) noexcept
{
    // The size check also keeps memcmp below inside both buffers. Two empty messages are not
    // equal.
    if (sizeA != sizeB || sizeA <= 0)
        return false;
    if (! full || (a[0] & 0xe0) == 0x80)
        return matchKey(a, sizeA) == matchKey(b, sizeB);
    return std::memcmp(a, b, static_cast<size_t>(sizeA)) == 0;
}

bool MidiMessageParsed::isEqualTo(const juce::MidiMessage& m, bool full) const
{
    return rawBytesEqual(message.getRawData(), message.getRawDataSize(), m.getRawData(), m.getRawDataSize(), full);
}

bool MidiMessageParsed::isEqualTo(const MidiMessageParsed& other) const
{
    // The device test is one-sided: an entry without a device accepts any, but one with a device
    // rejects a message that has none.
    return isEqualTo(other.message, false) && (device.isEmpty() || device == other.device);
}
