#include "framework/learn/MidiMessageParsed.h"

MidiMessageParsed::MidiMessageParsed(const juce::MidiMessage& m, const juce::String& deviceName)
    : device(deviceName), message(m)
{
    if (m.isController())
        value = static_cast<float>(m.getControllerValue());
    else if (m.isNoteOn())
        value = m.getFloatVelocity();
    else if (m.isProgramChange())
        value = static_cast<float>(m.getProgramChangeNumber());
    else if (m.isPitchWheel())
        value = static_cast<float>(m.getPitchWheelValue()) / 16129.0f;
}

juce::String MidiMessageParsed::getType() const
{
    if (message.isNoteOnOrOff()) return "NoteOn";
    if (message.isController()) return "Control";
    if (message.isProgramChange()) return "Program";
    if (message.isPitchWheel()) return "PitchWheel";
    return {};
}

bool MidiMessageParsed::isEqualTo(const juce::MidiMessage& m, bool full) const
{
    if (m.getRawDataSize() != message.getRawDataSize())
        return false;

    if (m.isNoteOnOrOff() && message.isNoteOnOrOff())
        return m.getChannel() == message.getChannel() && m.getNoteNumber() == message.getNoteNumber();

    const auto bytes = full ? m.getRawDataSize() : juce::jmin(2, m.getRawDataSize());
    return std::memcmp(m.getRawData(), message.getRawData(), static_cast<size_t>(bytes)) == 0;
}

bool MidiMessageParsed::isEqualTo(const MidiMessageParsed& other) const
{
    return isEqualTo(other.message, false) && (device.isEmpty() || device == other.device);
}
