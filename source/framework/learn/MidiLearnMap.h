#pragma once

#include "framework/learn/MidiMessageParsed.h"

#include <atomic>
#include <memory>
#include <vector>

// What the audio thread matches against: an immutable copy of one learner's learnt messages, made on the
// message (or load/save) thread whenever they change. The only mutable part is each entry's run value
// (its "current value"), written by the audio thread alone.
class MidiLearnMap
{
public:
    struct Entry
    {
        juce::MidiMessage message;
        juce::String device;
        bool fine = false;
        bool encoder = false;
    };

    enum class Pass
    {
        coarse,
        fine,
        any
    };

    // Maps with the same generation hold the same entries at the same indices (learning only appends);
    // clearing the map starts a new generation.
    MidiLearnMap(const juce::OwnedArray<MidiMessageParsed>& learnt, juce::uint32 generation);

    int size() const noexcept { return static_cast<int>(entries.size()); }
    bool isEmpty() const noexcept { return entries.empty(); }
    const Entry& getEntry(int i) const noexcept { return entries[static_cast<size_t>(i)]; }
    juce::uint32 getGeneration() const noexcept { return generation; }

    //==== Audio thread ================================================================================
    // Index of the first entry of the pass equal to the raw message and whose device agrees (either name
    // empty, or both the same), or -1.
    int find(const juce::uint8* data, int size, const juce::String& device, bool full, Pass pass) const noexcept;
    // The same for a message given by its match key (MidiMessageParsed::matchKey), compared not full.
    int findKey(juce::uint32 key, const juce::String& device, Pass pass) const noexcept;
    // False when no entry has the key; a quick reject before any scan.
    bool mayContain(juce::uint32 key) const noexcept { return (keyBloom & bloomBit(key)) != 0; }

    float getCurrentValue(int i) const noexcept
    {
        return values[static_cast<size_t>(i)].load(std::memory_order_relaxed);
    }
    void setCurrentValue(int i, float v) noexcept
    {
        values[static_cast<size_t>(i)].store(v, std::memory_order_relaxed);
    }
    int countHeld() const noexcept;
    // Takes over the run values of the map this one replaces, when it holds the same entries.
    void adoptCurrentValues(const MidiLearnMap& previous) noexcept;

private:
    // Per entry, its match key with the two flags above it, scanned contiguously.
    static constexpr juce::uint32 fineFlag = 1u << 24, deviceFlag = 1u << 25;

    int findKeyFrom(int from, juce::uint32 key, const juce::String& device, Pass pass) const noexcept;
    static juce::uint64 bloomBit(juce::uint32 key) noexcept { return juce::uint64(1) << ((key * 0x9e3779b1u) >> 26); }

    std::vector<Entry> entries;
    std::vector<juce::uint32> keys;
    juce::uint64 keyBloom = 0;
    std::unique_ptr<std::atomic<float>[]> values;
    juce::uint32 generation;
};
