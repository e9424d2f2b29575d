// The audio-thread side of MidiLearner: matching a block's MIDI against the published map, and handing
// a learnt message to the message thread. Nothing here allocates, locks or touches a value tree.
#include "framework/learn/MidiLearner.h"

#include <cmath>

namespace
{
// The coarse step a value lies in. Taken as floor(v * 127) with a small allowance, because 7-bit values
// are not exact in single precision: fmod(100 / 127, 1 / 127) is almost a whole step, and subtracting it
// would drop a coarse value by one step whenever its fine partner arrives.
float coarseStepBase(float v) noexcept { return std::floor(v * 127.0f + 1.0e-3f) / 127.0f; }

bool isLearnableEvent(const juce::uint8* data, int size) noexcept
{
    if (size != 3)
        return false;
    const auto kind = data[0] & 0xf0;
    return kind == 0x80 || kind == 0x90 || kind == 0xb0;
}
} // namespace

float MidiLearner::getNormalizedValue(const juce::uint8* data, int size) noexcept
{
    if (size < 2)
        return 0.0f;

    switch (data[0] & 0xf0)
    {
        case 0xb0: return size >= 3 ? static_cast<float>(data[2]) / 127.0f : 0.0f;
        case 0x90: return size >= 3 ? static_cast<float>(data[2]) * (1.0f / 127.0f) : 0.0f; // velocity 0 is a note-off
        case 0xc0: return static_cast<float>(data[1]);
        case 0xe0: return size >= 3 ? static_cast<float>(data[1] | (data[2] << 7)) / 16129.0f : 0.0f;
        default: return 0.0f;
    }
}

float MidiLearner::getNormalizedValue(const juce::MidiMessage& m) noexcept
{
    return getNormalizedValue(m.getRawData(), m.getRawDataSize());
}

MidiLearnMap* MidiLearner::acquireMap() noexcept
{
    return audioMaps.acquire([this](MidiLearnMap& next, MidiLearnMap* previous) {
        if (previous != nullptr)
            next.adoptCurrentValues(*previous);
        heldEntries = next.countHeld();
    });
}

void MidiLearner::setEntryValue(MidiLearnMap& map, int index, float v) noexcept
{
    const bool wasHeld = map.getCurrentValue(index) == 1.0f;
    map.setCurrentValue(index, v);
    if (wasHeld != (v == 1.0f))
        heldEntries += wasHeld ? -1 : 1;
}

bool MidiLearner::recordLearn(const juce::uint8* data, int size, const juce::String& device, double time) noexcept
{
    int expected = PendingLearn::empty;
    if (! pendingLearn.state.compare_exchange_strong(expected, PendingLearn::writing, std::memory_order_acquire))
        return false; // the previous learn has not been committed yet: keep learning

    midiLearning = false;
    std::memcpy(pendingLearn.bytes, data, static_cast<size_t>(juce::jmin(size, 3)));
    pendingLearn.size = juce::jmin(size, 3);
    pendingLearn.device = device; // the slot's name is empty, so nothing is freed here
    lastEventTime = time;
    pendingLearn.state.store(PendingLearn::ready, std::memory_order_release);
    return true;
}

MidiLearnMap* MidiLearner::beginMidiPass(float hostValue) noexcept
{
    if (midiIgnored)
        return nullptr;

    currentValue = hostValue;
    auto* map = acquireMap();
    if (map == nullptr || (map->isEmpty() && ! midiLearning))
        return nullptr;
    return map;
}

bool MidiLearner::matchMessage(MidiLearnMap& map, juce::uint32 key, const juce::uint8* data, int size, double time,
                               const juce::String& device, bool withFine) noexcept
{
    auto i = map.findKey(key, device, MidiLearnMap::Pass::coarse);
    const bool coarse = i >= 0;
    if (! coarse && withFine)
        i = map.findKey(key, device, MidiLearnMap::Pass::fine);
    if (i < 0)
        return false;

    const auto v = getNormalizedValue(data, size);
    setEntryValue(map, i, v);

    // Only coarse matches move the base; the low half of a 14-bit pair refines it inside its step.
    if (coarse)
        currentValue = v;
    onMidiMatched(coarse ? v : v / 127.0f + coarseStepBase(currentValue), time);
    lastEventTime = time;
    return true;
}

bool MidiLearner::matchEvent(MidiLearnMap& map, const juce::uint8* data, int size, int time,
                             const juce::String& device) noexcept
{
    if (! isLearnableEvent(data, size))
        return false;

    // The learning message itself changes no value.
    if (midiLearning && recordLearn(data, size, device, time))
        return false;

    const auto key = MidiMessageParsed::matchKey(data, size);
    if (! map.mayContain(key))
        return false;
    return matchMessage(map, key, data, size, time, device, true);
}

bool MidiLearner::processMidi(juce::MidiBuffer& midi, juce::MidiBuffer&, juce::String device, float hostValue)
{
    // Every parameter of every object runs this each block, almost always with no MIDI: then there is nothing
    // to match, and the value and map it would take are taken again by the next pass that has events.
    if (midi.isEmpty())
        return false;
    auto* map = beginMidiPass(hostValue);
    if (map == nullptr)
        return false;

    bool matched = false;
    for (const auto event : midi)
        matched = matchEvent(*map, event.data, event.numBytes, event.samplePosition, device) || matched;
    return matched;
}

bool MidiLearner::processMidiMessage(juce::MidiMessage& m, juce::String device)
{
    if (midiIgnored)
        return false;

    auto* map = acquireMap();
    const auto* data = m.getRawData();
    const auto size = m.getRawDataSize();

    if (midiLearning)
    {
        // Any message ends learning; only notes, controllers and the pitch wheel are learnt.
        if (! ((m.isNoteOn() || m.isController() || m.isPitchWheel())
               && recordLearn(data, size, device, m.getTimeStamp())))
            midiLearning = false;
        else if (juce::MessageManager::existsAndIsCurrentThread())
            commitPendingLearn();
        return false;
    }

    return map != nullptr
           && matchMessage(*map, MidiMessageParsed::matchKey(data, size), data, size, m.getTimeStamp(), device, false);
}

bool MidiLearner::isMappedTo(const juce::MidiMessage& m, juce::String device, bool full, bool includeFine)
{
    auto* map = acquireMap();
    if (map == nullptr)
        return false;

    const auto pass = includeFine ? MidiLearnMap::Pass::any : MidiLearnMap::Pass::coarse;
    const auto i = map->find(m.getRawData(), m.getRawDataSize(), device, full, pass);
    if (i < 0)
        return false;
    setEntryValue(*map, i, getNormalizedValue(m));
    return true;
}

bool MidiLearner::isEncoder(juce::MidiMessage& m)
{
    auto* map = acquireMap();
    if (map == nullptr)
        return false;
    const auto i = map->find(m.getRawData(), m.getRawDataSize(), {}, false, MidiLearnMap::Pass::any);
    return i >= 0 && map->getEntry(i).encoder;
}
