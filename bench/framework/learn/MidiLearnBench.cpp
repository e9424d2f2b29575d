// MIDI learn matching for one object of 200 parameters with 4 learnt entries each, over blocks of 16 to
// 1024 note and controller events (128 is the brief's reference block). Beside it, the plain JUCE way:
// every parameter walks the buffer, makes a juce::MidiMessage of each event and compares it with its
// entries through the MidiMessage accessors. The complexity fit (BigO) is over the event count.
//
// BM_ParamArrayMidiLearn drives real parameters (each match changes a value); BM_MidiLearner_ProcessMidi and
// BM_JuceMidiMessageScan both only count matches, so their ratio is the matching itself.
#include "framework/learn/ParamArrayMidiLearn.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{
constexpr int numParams = 200;
constexpr int entriesPerParam = 4;

// Entry k of parameter i: controllers on channels 1 and 3, notes on channels 2 and 4, numbers spread
// so that each event of the block matches about one parameter.
juce::MidiMessage entryMessage(int i, int k)
{
    const auto number = (i * 5 + k * 37) % 128;
    return k % 2 == 0 ? juce::MidiMessage::controllerEvent(1 + k, number, 0)
                      : juce::MidiMessage::noteOn(1 + k, number, 1.0f);
}

juce::MidiBuffer makeBlock(int numEvents)
{
    juce::MidiBuffer midi;
    juce::Random random(7);
    for (int e = 0; e < numEvents; ++e)
    {
        const auto channel = 1 + random.nextInt(4);
        const auto number = random.nextInt(128);
        const auto value = random.nextInt(128);
        midi.addEvent(channel % 2 == 1 ? juce::MidiMessage::controllerEvent(channel, number, value)
                                       : juce::MidiMessage::noteOn(channel, number, static_cast<juce::uint8>(value)),
                      e);
    }
    return midi;
}

void addEntries(MidiLearner& l, int i)
{
    for (int k = 0; k < entriesPerParam; ++k)
    {
        MidiMessageParsed parsed(entryMessage(i, k), juce::String());
        l.mapMidiCommand(parsed);
    }
}

class CountingLearner : public MidiLearner
{
public:
    void onMidiMatched(float v, double) override
    {
        sum += v;
        ++matches;
    }
    float sum = 0.0f;
    int matches = 0;
};

void setCounters(benchmark::State& state, int numEvents)
{
    state.SetItemsProcessed(state.iterations() * numEvents);
    state.SetComplexityN(numEvents);
}

void BM_ParamArrayMidiLearn(benchmark::State& state)
{
    const auto numEvents = static_cast<int>(state.range(0));
    juce::OwnedArray<MidiParam> params;
    for (int i = 0; i < numParams; ++i)
        addEntries(*params.add(new MidiParam("P" + juce::String(i), juce::NormalisableRange<float>(0.0f, 1.0f))), i);
    const auto midi = makeBlock(numEvents);

    for (auto _ : state)
        benchmark::DoNotOptimize(ParamArrayMidiLearn::process(params, midi));
    setCounters(state, numEvents);
}

void BM_MidiLearner_ProcessMidi(benchmark::State& state)
{
    const auto numEvents = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<CountingLearner>> learners;
    for (int i = 0; i < numParams; ++i)
        addEntries(*learners.emplace_back(std::make_unique<CountingLearner>()), i);
    auto midi = makeBlock(numEvents);
    juce::MidiBuffer unused;
    const juce::String host;

    for (auto _ : state)
        for (auto& l : learners)
            benchmark::DoNotOptimize(l->processMidi(midi, unused, host, 0.5f));
    setCounters(state, numEvents);
}

void BM_JuceMidiMessageScan(benchmark::State& state)
{
    const auto numEvents = static_cast<int>(state.range(0));
    std::vector<std::array<juce::MidiMessage, entriesPerParam>> entries(numParams);
    for (int i = 0; i < numParams; ++i)
        for (int k = 0; k < entriesPerParam; ++k)
            entries[static_cast<size_t>(i)][static_cast<size_t>(k)] = entryMessage(i, k);
    const auto midi = makeBlock(numEvents);
    float sum = 0.0f;
    int matches = 0;

    for (auto _ : state)
    {
        for (const auto& learnt : entries)
        {
            for (const auto event : midi)
            {
                const auto m = event.getMessage();
                for (const auto& e : learnt)
                {
                    const bool same =
                        e.getChannel() == m.getChannel()
                        && ((e.isController() && m.isController() && e.getControllerNumber() == m.getControllerNumber())
                            || (e.isNoteOnOrOff() && m.isNoteOnOrOff() && e.getNoteNumber() == m.getNoteNumber()));
                    if (same)
                    {
                        sum += m.isController() ? m.getControllerValue() / 127.0f : m.getFloatVelocity();
                        ++matches;
                        break;
                    }
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    benchmark::DoNotOptimize(matches);
    setCounters(state, numEvents);
}
} // namespace

BENCHMARK(BM_ParamArrayMidiLearn)->RangeMultiplier(2)->Range(16, 1024)->Complexity(benchmark::oN);
BENCHMARK(BM_MidiLearner_ProcessMidi)->RangeMultiplier(2)->Range(16, 1024)->Complexity(benchmark::oN);
BENCHMARK(BM_JuceMidiMessageScan)->RangeMultiplier(2)->Range(16, 1024)->Complexity(benchmark::oN);
