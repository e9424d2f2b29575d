/*
 * Runs a block's note and controller events through the learnt map of each parameter, in rounds
 * copied to the stack, and reports whether anything matched.
 */
#include "framework/learn/ParamArrayMidiLearn.h"

namespace
{
struct RawEvent
{
    juce::uint8 data[3];
    int time;
    juce::uint32 key;
};

// The mask drops the channel, so 0x93 counts as note-on 0x90; two-byte messages such as program
// change are left out.
bool isNoteOrController(const juce::MidiMessageMetadata& e) noexcept
{
    const auto kind = e.data[0] & 0xf0;
    return e.numBytes == 3 && (kind == 0x80 || kind == 0x90 || kind == 0xb0);
}
} // namespace

bool ParamArrayMidiLearn::process(const juce::OwnedArray<MidiParam>& params, const juce::MidiBuffer& midi) noexcept
{
    if (params.isEmpty() || midi.isEmpty())
        return false;

    const juce::String hostDevice;
    RawEvent events[eventsPerRound];
    bool matched = false;
    auto next = midi.cbegin();

    // The iterator carries over between rounds: 2500 eligible events make rounds of 1024, 1024 and
    // 452.
    while (next != midi.cend())
    {
        int count = 0;
        for (; next != midi.cend() && count < eventsPerRound; ++next)
        {
            const auto e = *next;
            if (isNoteOrController(e))
                events[count++] = { { e.data[0], e.data[1], e.data[2] },
                                    e.samplePosition,
                                    MidiMessageParsed::matchKey(e.data, 3) };
        }

        for (auto* p : params)
        {
            auto* map = p->beginMidiPass(p->getValue());
            if (map == nullptr)
                continue;
            // A learning parameter is offered each event, as its map may not hold the new one yet.
            // matchEvent stands left of || so that it still runs after an earlier match.
            for (int i = 0; i < count; ++i)
                if (map->mayContain(events[i].key) || p->isMidiLearnEnabled())
                    matched = p->matchEvent(*map, events[i].data, 3, events[i].time, hostDevice) || matched;
        }
    }
    return matched;
}
