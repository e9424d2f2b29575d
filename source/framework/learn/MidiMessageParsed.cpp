#include "framework/learn/MidiMessageParsed.h"

MidiMessageParsed::MidiMessageParsed(int controller, const juce::String& deviceName)
    : device(deviceName), message(juce::MidiMessage::controllerEvent(1, juce::jlimit(0, 127, controller), 0)), encoder(true)
{
}

MidiMessageParsed::MidiMessageParsed(const juce::MidiMessage& m, juce::MidiInput* input)
    : message(m), value(valueOf(m, 4))
{
    if (input != nullptr)
        device = input->getName();
}

MidiMessageParsed::MidiMessageParsed(const juce::MidiMessage& m, const juce::String& deviceName)
    : device(deviceName), message(m), value(valueOf(m, 0))
{
}

void MidiMessageParsed::setValueFromIncomingMidi(const juce::MidiMessage& m) { value = valueOf(m, 3); }

float MidiMessageParsed::valueOf(const juce::MidiMessage& m, int controllerFloor)
{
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
    if (message.isNoteOnOrOff()) return "NoteOn";
    if (message.isController()) return "Control";
    if (message.isProgramChange()) return "Program";
    if (message.isPitchWheel()) return "PitchWheel";
    return {};
}

bool MidiMessageParsed::rawBytesEqual(const juce::uint8* a, int sizeA, const juce::uint8* b, int sizeB, bool full) noexcept
{
    if (sizeA != sizeB || sizeA <= 0)
        return false;

    const auto isNote = [](const juce::uint8* d, int size) { return size >= 2 && (d[0] & 0xe0) == 0x80; };
    if (isNote(a, sizeA) && isNote(b, sizeB))
        return (a[0] & 0x0f) == (b[0] & 0x0f) && a[1] == b[1];

    const auto bytes = full ? sizeA : juce::jmin(2, sizeA);
    return std::memcmp(a, b, static_cast<size_t>(bytes)) == 0;
}

bool MidiMessageParsed::isEqualTo(const juce::MidiMessage& m, bool full) const
{
    return rawBytesEqual(message.getRawData(), message.getRawDataSize(), m.getRawData(), m.getRawDataSize(), full);
}

bool MidiMessageParsed::isEqualTo(const MidiMessageParsed& other) const
{
    return isEqualTo(other.message, false) && (device.isEmpty() || device == other.device);
}
