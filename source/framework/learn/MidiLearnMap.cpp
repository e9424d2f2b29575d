/*
 * Looks up incoming MIDI messages among one learner's learnt ones. The constructor flattens those
 * into parallel arrays that share an index, so a scan reads the compact keys and touches an entry
 * only when its key fits. A lookup by key alone first asks a 64-bit bloom word, while a full one
 * goes straight to the keys and then compares the raw bytes. When a map is replaced,
 * adoptCurrentValues carries the run values over.
 */
#include "framework/learn/MidiLearnMap.h"

MidiLearnMap::MidiLearnMap(const juce::OwnedArray<MidiMessageParsed>& learnt, juce::uint32 g)
    : values(new std::atomic<float>[static_cast<size_t>(learnt.size())]), generation(g)
{
    entries.reserve(static_cast<size_t>(learnt.size()));
    keys.reserve(static_cast<size_t>(learnt.size()));
    for (int i = 0; i < learnt.size(); ++i)
    {
        const auto& m = *learnt.getUnchecked(i);
        entries.push_back({ m.message, m.device, m.fine, m.encoder });
        const auto key = MidiMessageParsed::matchKey(m.message.getRawData(), m.message.getRawDataSize());
        keys.push_back(key | (m.fine ? fineFlag : 0u) | (m.device.isNotEmpty() ? deviceFlag : 0u));
        keyBloom |= bloomBit(key);
        // Starts at -1 so that countHeld, which looks for exactly 1, does not count an entry
        // before a value is stored for it.
        values[static_cast<size_t>(i)].store(-1.0f);
    }
}

int MidiLearnMap::find(const juce::uint8* data, int size, const juce::String& device, bool full,
                       Pass pass) const noexcept
{
    const auto key = MidiMessageParsed::matchKey(data, size);
    if (! full)
        return findKey(key, device, pass);

    for (int from = 0; from < static_cast<int>(keys.size()); ++from)
    {
        const auto i = findKeyFrom(from, key, device, pass);
        if (i < 0)
            return -1;
        const auto& e = getEntry(i);
        if (MidiMessageParsed::rawBytesEqual(e.message.getRawData(), e.message.getRawDataSize(), data, size, true))
            return i;
        // The loop's increment then resumes just after the entry whose bytes differed, since a
        // later one may have the same key.
        from = i;
    }
    return -1;
}

int MidiLearnMap::findKey(juce::uint32 key, const juce::String& device, Pass pass) const noexcept
{
    // Two keys can share a bloom bit, so a set bit only means that the scan is worth doing; a
    // clear one proves the key absent.
    return mayContain(key) ? findKeyFrom(0, key, device, pass) : -1;
}

int MidiLearnMap::findKeyFrom(int from, juce::uint32 key, const juce::String& device, Pass pass) const noexcept
{
    const auto wanted = pass == Pass::fine ? key | fineFlag : key;
    // The coarse and fine passes keep the fine flag in the comparison. A fine entry with key 5
    // holds 0x1000005: the coarse pass wants 5 and skips it, the fine pass wants 0x1000005 and
    // takes it, and the any pass masks it down to 5.
    const auto mask = pass == Pass::any ? ~(fineFlag | deviceFlag) : ~deviceFlag;
    const bool anyDevice = device.isEmpty();

    for (size_t i = static_cast<size_t>(from); i < keys.size(); ++i)
    {
        if ((keys[i] & mask) != wanted)
            continue;
        // Names are compared only when both sides have one, which spares most scans a string
        // comparison.
        if (! anyDevice && (keys[i] & deviceFlag) != 0 && entries[i].device != device)
            continue;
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
    // Entries are only appended within a generation, so equal indices mean equal entries. Going
    // from two entries to three copies the first two values and leaves the third at -1.
    for (int i = 0; i < juce::jmin(size(), previous.size()); ++i)
        setCurrentValue(i, previous.getCurrentValue(i));
}
