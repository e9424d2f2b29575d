#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// Tells the host about a parameter whose shared value another object moves on the audio thread (the deck
// writes its speed into "Scratch"). Hosts learn of a plug-in's own changes from the message thread, so it
// looks at the value there, 30 times a second, and announces each new one; nothing runs on the audio thread.
class HostParameterFollower : private juce::Timer
{
public:
    // isSuspended: while it returns true (the host itself drives the value), nothing is announced.
    HostParameterFollower(juce::AudioProcessorParameter& parameterToFollow, std::function<bool()> isSuspended);
    ~HostParameterFollower() override;

    // Message thread: announces the value now when it moved since the last announcement.
    void announceIfMoved();

private:
    void timerCallback() override { announceIfMoved(); }

    juce::AudioProcessorParameter& parameter;
    std::function<bool()> suspended;
    float lastAnnounced = -1.0f;

    JUCE_DECLARE_NON_COPYABLE(HostParameterFollower)
};
