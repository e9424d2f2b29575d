#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Carries floats from one writer thread (usually the audio thread) to one reader thread (usually a view)
// without locks. Writers never wait: what does not fit is dropped. At most capacity - 1 values wait at a time.
class LockFreeQueue : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LockFreeQueue>;

    LockFreeQueue(); // capacity 1000
    ~LockFreeQueue() override = default;

    // Empties the queue and sets its capacity; allocates. Never while the writer or the reader uses it.
    void setTotalSize(int capacity);
    int getTotalSize() const { return fifo.getTotalSize(); }
    int getNumReady() const { return fifo.getNumReady(); }

    // Writer side: queues the block, oldest first, as far as there is room. A block of capacity values or
    // more keeps only its newest capacity - 1.
    void writeTo(const float* values, int n);

    // Reader side: moves up to n waiting values, oldest first, to destination; places beyond what was
    // waiting are left as they were.
    void readFrom(float* destination, int n);

    // Reader side: moves what is waiting into a ring of the caller's from writePos on, wrapping at its end;
    // when more is waiting than the ring holds, the oldest values are discarded. Returns the count stored;
    // the caller advances its write position by it, modulo the ring's size.
    int readToArray(juce::Array<float>* ring, int writePos);

private:
    int read(float* destination, int n);

    juce::AbstractFifo fifo { 1000 };
    juce::Array<float> values;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LockFreeQueue)
};

// Rings of audio (an AudioBuffer used as a circular buffer). Both copy the whole block, wrapping at the
// ring's end as often as needed, and never touch memory outside either buffer. Each copied sample is scaled
// by a gain that moves linearly from startGain by (endGain - startGain) / length per sample.

// A writePos at or beyond the ring's length (or negative) wraps into it.
void CopyToCircularBuffer(juce::AudioBuffer<float>* ring, int writePos, juce::AudioBuffer<float>* block,
                          float startGain = 1.0f, float endGain = 1.0f);

// A readPos outside the ring leaves the block untouched.
void CopyFromCircularBuffer(juce::AudioBuffer<float>* block, juce::AudioBuffer<float>* ring, int readPos,
                            float startGain = 1.0f, float endGain = 1.0f);
