#pragma once

#include "framework/learn/MidiLearner.h"

#include <array>
#include <functional>
#include <initializer_list>

namespace learntest
{
// A learner that keeps the values it is driven with, in storage fixed up front so that matching on it
// can be counted for allocations.
class RecordingLearner : public MidiLearner
{
public:
    explicit RecordingLearner(const juce::String& id = "Learner") { setId(id); }

    void onMidiMatched(float v, double time) override
    {
        if (count < static_cast<int>(values.size()))
            values[static_cast<size_t>(count++)] = { v, time };
    }

    float last() const { return count > 0 ? values[static_cast<size_t>(count - 1)].first : -99.0f; }

    std::array<std::pair<float, double>, 4096> values {};
    int count = 0;
};

inline juce::MidiBuffer block(std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer b;
    int t = 0;
    for (const auto& m : messages)
        b.addEvent(m, t++);
    return b;
}

// Runs one block through the learner as the host's MIDI (empty device name).
inline bool run(MidiLearner& l, std::initializer_list<juce::MidiMessage> messages, const juce::String& device = {},
                float hostValue = -1.0f)
{
    auto b = block(messages);
    juce::MidiBuffer unused;
    return l.processMidi(b, unused, device, hostValue);
}

// Pumps the message thread until the condition holds or a second has passed.
inline bool pumpUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 100 && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return condition();
}

inline juce::MidiMessage cc(int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent(channel, number, value);
}
} // namespace learntest
