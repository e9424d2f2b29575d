#pragma once

#include "framework/shared/MySharedData.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

class SamplePlayer;

// The sample player's parameter listener: it turns changes of the player's parameters (from MIDI learn,
// keys, modulation or the screens) into calls on the player: record, stack, stop, clear, resync, sync
// lock, the synced length and the cue clearing.
//
// Threads: a change arrives on the thread that made it, the audio thread included; every call it makes
// defers what the audio thread may not do (sizing or clearing the clip, change messages) to the player's
// timer. It registers with each parameter's own listener list, which needs no message-manager lock.
class SamplePlayerMidiAdaptor : public juce::Timer, public juce::AudioProcessorParameter::Listener
{
public:
    explicit SamplePlayerMidiAdaptor(SamplePlayer* player);
    ~SamplePlayerMidiAdaptor() override;

    // A held press clears the player after two seconds; nothing starts this timer yet.
    void timerCallback() override;
    void parameterValueChanged(int index, float value) override;
    void parameterGestureChanged(int, bool) override {}

private:
    juce::SharedResourcePointer<MySharedData> sharedData;
    SamplePlayer* sampler;
    double pressTime = 0.0;

    JUCE_DECLARE_NON_COPYABLE(SamplePlayerMidiAdaptor)
};
