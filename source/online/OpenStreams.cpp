#include "online/OpenStreams.h"

bool OpenStreams::add(juce::WebInputStream& stream)
{
    const juce::ScopedLock sl(lock);
    if (closed)
        return false;
    streams.add(&stream);
    return true;
}

void OpenStreams::remove(juce::WebInputStream& stream)
{
    const juce::ScopedLock sl(lock);
    streams.removeFirstMatchingValue(&stream);
}

void OpenStreams::closeAndCancelAll()
{
    const juce::ScopedLock sl(lock);
    closed = true;
    // A cancelled stream ends its owner's connect or read; the owner then removes and destroys it.
    for (auto* stream : streams)
        stream->cancel();
}

void OpenStreams::cancelOpen()
{
    const juce::ScopedLock sl(lock);
    for (auto* stream : streams)
        stream->cancel();
}

bool OpenStreams::isClosed() const
{
    const juce::ScopedLock sl(lock);
    return closed;
}
