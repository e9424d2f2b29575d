/*
 * Passes floats between two threads through an array whose indices juce::AbstractFifo manages, and
 * copies audio blocks into and out of rings under a gain ramp. The fifo grants up to two index
 * ranges per transfer; samples are copied first, and the finishing call then makes them, or the
 * freed places, visible to the other side. The ring copies share no state with the queue and split
 * a block wherever it meets the ring's end.
 */
#include "framework/util/LockFreeQueue.h"

namespace
{
constexpr int minimumStorage = 1000;
}

LockFreeQueue::LockFreeQueue() { values.insertMultiple(0, 0.0f, minimumStorage); }

void LockFreeQueue::setTotalSize(int capacity)
{
    capacity = juce::jmax(1, capacity);
    fifo.setTotalSize(capacity);
    const auto storage = juce::jmax(capacity, minimumStorage);
    // The array grows but never shrinks, and resizing may move the storage that both sides copy
    // through. A capacity of 200 leaves at least 1000 floats, of which the fifo uses the first
    // 200.
    if (values.size() < storage)
        values.resize(storage);
    juce::FloatVectorOperations::clear(values.getRawDataPointer(), values.size());
}

//==============================================================================
// Writer side (audio thread)

void LockFreeQueue::writeTo(const float* source, int n)
{
    if (source == nullptr || n < 1)
        return;

    const auto capacity = fifo.getTotalSize();
    // AbstractFifo keeps one place free to tell full from empty. With capacity 1000, a block of
    // 1500 skips its first 501 values and offers the last 999.
    if (n >= capacity)
    {
        source += n - (capacity - 1);
        n = capacity - 1;
    }

    int start1, size1, start2, size2;
    fifo.prepareToWrite(n, start1, size1, start2, size2);
    auto* storage = values.getRawDataPointer();
    if (size1 > 0)
        juce::FloatVectorOperations::copy(storage + start1, source, size1);
    if (size2 > 0)
        juce::FloatVectorOperations::copy(storage + start2, source + size1, size2);
    fifo.finishedWrite(size1 + size2);
}

//==============================================================================
// Reader side

int LockFreeQueue::read(float* destination, int n)
{
    int start1, size1, start2, size2;
    fifo.prepareToRead(n, start1, size1, start2, size2);
    const auto* storage = values.getRawDataPointer();
    // A null destination skips the copy but still advances the read index, which is how
    // readToArray discards values.
    if (destination != nullptr)
    {
        if (size1 > 0)
            juce::FloatVectorOperations::copy(destination, storage + start1, size1);
        if (size2 > 0)
            juce::FloatVectorOperations::copy(destination + size1, storage + start2, size2);
    }
    fifo.finishedRead(size1 + size2);
    return size1 + size2;
}

void LockFreeQueue::readFrom(float* destination, int n)
{
    if (destination != nullptr && n >= 1)
        read(destination, n);
}

int LockFreeQueue::readToArray(juce::Array<float>* ring, int writePos)
{
    const auto length = ring != nullptr ? ring->size() : 0;
    if (writePos < 0 || length == 0)
        return 0;
    // A position at the ring's end (or past it) continues from its start rather than writing beyond it.
    writePos %= length;

    // Taken once, so values the writer adds meanwhile stay queued for a later call. With 700
    // waiting and a ring of 512, the oldest 188 are discarded.
    auto waiting = fifo.getNumReady();
    if (waiting > length)
    {
        read(nullptr, waiting - length);
        waiting = length;
    }
    if (waiting < 1)
        return 0;

    auto* storage = ring->getRawDataPointer();
    // For a ring of 512, writePos 500 and 40 waiting, 12 values go to the end and 28 to the start.
    const auto untilEnd = juce::jmin(waiting, length - writePos);
    const auto stored = read(storage + writePos, untilEnd);
    return stored + (waiting > untilEnd ? read(storage, waiting - untilEnd) : 0);
}

//==============================================================================
// Circular audio buffers

namespace
{
// Copies n samples of every common channel, scaling by a ramp that starts at gain and grows by step.
void copyRamped(juce::AudioBuffer<float>& to, int toStart, const juce::AudioBuffer<float>& from, int fromStart, int n,
                float gain, float step)
{
    const auto channels = juce::jmin(to.getNumChannels(), from.getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* out = to.getWritePointer(ch, toStart);
        const auto* in = from.getReadPointer(ch, fromStart);
        if (step == 0.0f)
            juce::FloatVectorOperations::copyWithMultiply(out, in, gain, n);
        else
            for (int i = 0; i < n; ++i)
                out[i] = in[i] * (gain + step * static_cast<float>(i));
    }
}

// Walks a block of n samples through a ring from position on, one stretch up to the ring's end at a time.
template <typename CopyStretch>
void forEachStretch(int n, int ringLength, int position, CopyStretch&& copyStretch)
{
    // The position must start within 0 .. ringLength - 1, or the first stretch would be empty or
    // negative. Ten samples from position 3 of a ring of 4 give stretches of 1, 4, 4 and 1.
    for (int done = 0; done < n;)
    {
        const auto stretch = juce::jmin(n - done, ringLength - position);
        copyStretch(position, done, stretch);
        done += stretch;
        position = 0;
    }
}
} // namespace

void CopyToCircularBuffer(juce::AudioBuffer<float>* ring, int writePos, juce::AudioBuffer<float>* block,
                          float startGain, float endGain)
{
    if (ring == nullptr || block == nullptr)
        return;
    const auto ringLength = ring->getNumSamples();
    const auto n = block->getNumSamples();
    if (ringLength < 1 || n < 1 || juce::jmin(ring->getNumChannels(), block->getNumChannels()) < 1)
        return;

    // Dividing by n stops the ramp one step short of endGain, so a next block that starts at
    // endGain continues the line.
    const auto step = (endGain - startGain) / static_cast<float>(n);
    // A C++ remainder keeps the sign of writePos, hence the second wrap: in a ring of 8, -1 stays
    // -1 and then becomes 7.
    const auto start = ((writePos % ringLength) + ringLength) % ringLength;
    forEachStretch(n, ringLength, start, [&](int position, int done, int stretch) {
        copyRamped(*ring, position, *block, done, stretch, startGain + step * static_cast<float>(done), step);
    });
}

void CopyFromCircularBuffer(juce::AudioBuffer<float>* block, juce::AudioBuffer<float>* ring, int readPos,
                            float startGain, float endGain)
{
    if (ring == nullptr || block == nullptr)
        return;
    const auto ringLength = ring->getNumSamples();
    const auto n = block->getNumSamples();
    if (readPos < 0 || readPos >= ringLength || n < 1
        || juce::jmin(ring->getNumChannels(), block->getNumChannels()) < 1)
        return;

    const auto step = (endGain - startGain) / static_cast<float>(n);
    // Each stretch resumes the ramp at its own offset: going from 0 to 1 over 8 samples, a stretch
    // that begins after 6 starts at 0.75.
    forEachStretch(n, ringLength, readPos, [&](int position, int done, int stretch) {
        copyRamped(*block, done, *ring, position, stretch, startGain + step * static_cast<float>(done), step);
    });
}
