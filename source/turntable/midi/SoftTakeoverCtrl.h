#pragma once

#include <juce_core/juce_core.h>

// Keeps a hardware control from making its parameter jump: after a pause, a value far from the last one
// it sent is held back until the control comes near that value again. Values are on the 0..1 scale.
//
// Entries are made when a profile is loaded; ignore() then neither allocates nor locks.
class SoftTakeoverCtrl
{
public:
    static constexpr double defaultThreshold = 3.0 / 128.0;
    // A control moved more often than this is followed whatever its distance.
    static constexpr double pauseSeconds = 0.05;

    struct SoftTakeoverEntry
    {
        juce::String target;
        double lastTime = -1.0; // seconds; -1 until a first value is accepted
        double lastValue = 0.0;
        double threshold = defaultThreshold;
    };

    // Adds an entry for the target unless it has one. Allocates.
    void enable(const juce::String& target);

    // Whether the value is to be held back. Accepted values become the entry's last value and time.
    // Targets without an entry are never held back.
    bool ignore(const juce::String& target, double value);
    bool ignore(const juce::String& target, double value, double nowSeconds);

    const juce::Array<SoftTakeoverEntry>& getEntries() const noexcept { return entries; }

private:
    SoftTakeoverEntry* find(const juce::String& target) noexcept;

    juce::Array<SoftTakeoverEntry> entries;
};
