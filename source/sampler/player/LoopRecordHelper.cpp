/*
 * Folds a finished recording into a loop on its own thread. startCopy takes the owner's record
 * positions and marks the pass as pending, startIfPending starts the thread, and run edits the
 * clip with foldLoop and then tells the listeners.
 */
#include "sampler/player/LoopRecordHelper.h"

#include "sampler/player/SamplePlayer.h"

namespace
{
constexpr int stopTimeoutMs = 4000;
}

LoopRecordHelper::LoopRecordHelper(SamplePlayer* player) : juce::Thread("Record helper thread"), owner(player) {}

LoopRecordHelper::~LoopRecordHelper() { stopThread(stopTimeoutMs); }

void LoopRecordHelper::startCopy(int loop)
{
    startOffset = owner->getRecordStartOffset();
    recordEnd = (int) owner->getRecordPosition();
    loopLength = loop;
    // Raised after the three values are stored: a timer call to startIfPending may start the
    // thread as soon as it sees the flag.
    pending = true;
    if (juce::MessageManager::existsAndIsCurrentThread())
        startIfPending();
}

void LoopRecordHelper::startIfPending()
{
    // A pass that ended a moment ago may still be leaving its thread: the next call starts the new one.
    if (pending.load() && ! isThreadRunning())
        startThread();
}

void LoopRecordHelper::cancel()
{
    stopThread(stopTimeoutMs);
    pending = false;
}

void LoopRecordHelper::foldLoop(juce::AudioBuffer<float>& audio, int measure, int start, int end, int loop)
{
    const int length = audio.getNumSamples();
    end = juce::jlimit(0, length, end);
    loop = juce::jlimit(0, length, loop);
    // A 32nd of the measure: 88200 samples give a fade of 2756.
    const int fade = measure / 32;
    const int channels = std::min(2, audio.getNumChannels());

    for (int c = 0; c < channels; ++c)
    {
        float* x = audio.getWritePointer(c);
        if (measure >= 32 && fade > 0)
        {
            // start is not clamped, so each index is tested against the buffer. Material before
            // start is left as it is.
            for (int i = 0; i < fade; ++i)
                if (const int k = start + i; k >= 0 && k < length)
                    x[k] *= (float) i / (float) fade;
            // Ends the overhang near zero. It has to run before the overhang is added below, or
            // the loop would carry an abrupt end.
            for (int i = 0; i < fade; ++i)
                if (const int k = end - fade + i; k >= 0 && k < length)
                    x[k] *= 1.0f - (float) i / (float) fade;
        }
        // With loop 1000 and end 1200, samples 1000 to 1199 are added onto 0 to 199. A recording
        // that ends at or before loop has no overhang and adds nothing.
        for (int k = loop; k < end; ++k)
            x[k - loop] += x[k];
    }
    if (loop > 0 && loop < length)
    {
        // An exact copy: the recording's reserve is let go with the overhang.
        juce::AudioBuffer<float> trimmed(2, loop);
        // A mono recording is copied to both channels; with no source channels the cleared buffer
        // stays silent.
        trimmed.clear();
        for (int c = 0; c < 2 && channels > 0; ++c)
            trimmed.copyFrom(c, 0, audio, std::min(c, channels - 1), 0, loop);
        audio = std::move(trimmed);
    }
}

void LoopRecordHelper::run()
{
    if (! threadShouldExit())
    {
        const int measure = owner->measureLength();
        const int start = startOffset.load(), end = recordEnd.load(), loop = loopLength.load();
        owner->getClip().editBuffer(
            [&](juce::AudioBuffer<float>& audio) { foldLoop(audio, measure, start, end, loop); });
        owner->getClip().refreshFullRMS();
        owner->reserveReleased();
    }
    // Read once more after the edit: a pass told to stop meanwhile still clears pending but sends
    // no message.
    const bool finished = ! threadShouldExit();
    pending = false;
    if (finished)
        sendChangeMessage();
}
