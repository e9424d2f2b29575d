#include "framework/learn/MidiLearnMap.h"

MidiLearnMap::MidiLearnMap(const juce::OwnedArray<MidiMessageParsed>& learnt, juce::uint32 g)
    : values(new std::atomic<float>[static_cast<size_t>(learnt.size())]), generation(g)
{
    entries.reserve(static_cast<size_t>(learnt.size()));
    for (int i = 0; i < learnt.size(); ++i)
    {
        const auto& m = *learnt.getUnchecked(i);
        entries.push_back({ m.message, m.device, m.fine, m.encoder });
        values[static_cast<size_t>(i)].store(-1.0f);
    }
}

int MidiLearnMap::find(const juce::uint8* data, int size, const juce::String& device, bool full, Pass pass) const noexcept
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        if ((pass == Pass::coarse && e.fine) || (pass == Pass::fine && ! e.fine))
            continue;
        if (! (e.device.isEmpty() || device.isEmpty() || e.device == device))
            continue;
        if (MidiMessageParsed::rawBytesEqual(e.message.getRawData(), e.message.getRawDataSize(), data, size, full))
            return static_cast<int>(i);
    }
    return -1;
}

int MidiLearnMap::countHeld() const noexcept
{
    int held = 0;
    for (int i = 0; i < size(); ++i)
        held += getCurrentValue(i) == 1.0f ? 1 : 0;
    return held;
}

void MidiLearnMap::adoptCurrentValues(const MidiLearnMap& previous) noexcept
{
    if (previous.generation != generation)
        return;
    for (int i = 0; i < juce::jmin(size(), previous.size()); ++i)
        setCurrentValue(i, previous.getCurrentValue(i));
}
