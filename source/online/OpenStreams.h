#pragma once

#include <juce_core/juce_core.h>

// The web streams a client has open, so that another thread can cancel them: a client being destroyed
// must not wait for a server that never answers. A stream is registered before it connects and removed
// before it is destroyed. Once closed, the set cancels what is open and refuses every new stream.
class OpenStreams
{
public:
    // False once closed: the caller must not connect the stream.
    bool add(juce::WebInputStream& stream);
    void remove(juce::WebInputStream& stream);

    // Cancels the open streams and refuses new ones from now on.
    void closeAndCancelAll();
    // Cancels the streams open now; later ones connect as usual.
    void cancelOpen();
    bool isClosed() const;

private:
    mutable juce::CriticalSection lock;
    juce::Array<juce::WebInputStream*> streams;
    bool closed = false;
};
