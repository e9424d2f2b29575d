/*
 * Keeps a bar of audio in a circular buffer that the audio thread writes while the history worker
 * cuts frames from it. A block first acquires the ring, noting a wanted length and meeting a
 * pending clear, then writes at its place. The worker builds rings of a new length, checks that
 * the write position is outside a region and copies it out for the transform. Both sides announce
 * the span they touch; on an overlap the writer drops samples and the reader fails.
 */
#include "effects/analysis/FFTProcessor.h"

#include <algorithm>

// The audio thread never re-creates the ring, nor posts for one (a post may allocate): it notes the length
// it needs and goes on writing the old ring, modulo its own length, until the reader has built the new one.
FFTProcessor::MeasureRing* FFTProcessor::ringForLength(int length)
{
    auto* ring = rings.acquire(audioReader);
    if (length > 0 && (ring == nullptr || ring->buffer.getNumSamples() != length))
        requestedRingLength.store(length);
    if (ring == nullptr || ring->buffer.getNumSamples() <= 0)
        return nullptr;
    if (resetRequested.load())
    {
        // A clear waits for a block in which no frame is being read.
        writeSpan.store(packSpan(0, ring->buffer.getNumSamples()));
        if (readSpan.load() == noSpan)
        {
            // Lowered before the clear, so a reset asked for meanwhile raises it again for the
            // next block. While a frame is being read the request stays set.
            resetRequested.store(false);
            if (! ring->isClear)
                ring->buffer.clear();
            ring->isClear = true;
        }
        writeSpan.store(noSpan);
    }
    return ring;
}

bool FFTProcessor::spanHolds(juce::int64 span, int index, int ringLength) noexcept
{
    // noSpan must not get here: its length would unpack as 0xffffffff and hold every index, so
    // callers test for it first.
    const int start = (int) (span >> 32);
    const auto length = (juce::int64)(juce::uint32)(span & 0xffffffff);
    // Distance from the span's start around the circle. In a ring of 1000 with start 900 and
    // length 200, index 50 gives 150 and is held, index 100 gives 200 and is not.
    const auto offset = (((juce::int64) index - start) % ringLength + ringLength) % ringLength;
    return offset < length;
}

bool FFTProcessor::spansOverlap(juce::int64 a, juce::int64 b, int ringLength) noexcept
{
    // Two spans of one circle overlap exactly when one of them holds the other's first sample.
    return spanHolds(a, (int) (b >> 32), ringLength) || spanHolds(b, (int) (a >> 32), ringLength);
}

void FFTProcessor::writeRing(MeasureRing& ring, juce::AudioBuffer<float>& block, int position)
{
    const int ringLength = ring.buffer.getNumSamples();
    const int n = block.getNumSamples();
    const auto span = packSpan(position, n);
    writeSpan.store(span);
    // The store above and this load must stay sequentially consistent and in this order; otherwise
    // writer and reader could each miss the other's span.
    const auto reading = readSpan.load();
    if (reading == noSpan || ! spansOverlap(span, reading, ringLength))
    {
        CopyToCircularBuffer(&ring.buffer, position, &block, 1.0f, 1.0f);
    }
    else
    {
        // A host jump into the frame being cut: its samples there are dropped rather than written under
        // the reader.
        const int channels = juce::jmin(ring.buffer.getNumChannels(), block.getNumChannels());
        for (int c = 0; c < channels; ++c)
        {
            float* destination = ring.buffer.getWritePointer(c);
            const float* source = block.getReadPointer(c);
            for (int i = 0, index = position; i < n; ++i, index = index + 1 < ringLength ? index + 1 : 0)
                if (! spanHolds(reading, index, ringLength))
                    destination[index] = source[i];
        }
    }
    ring.isClear = false;
    // Moves on past dropped samples too: position 95800 plus 512 in a ring of 96000 gives 312.
    stftWritePosition = (int) (((juce::int64) position + n) % ringLength);
    writeSpan.store(noSpan);
}

int FFTProcessor::ringLengthFor(int measureLength) const noexcept
{
    // A bar of 20 beats at 18.75 bpm lasts 64 s; a host's slower tempo keeps a ring of that length, written
    // modulo it, rather than one of any size.
    const double longest = juce::jlimit(1.0, (double) (1 << 26), getInternalSampleRate() * 64.0);
    // At 48 kHz the upper limit is 3072000 samples. The result is at least 1, even at a rate of 0.
    return juce::jlimit(1, (int) longest, measureLength);
}

void FFTProcessor::writeToSTFTBuffer(juce::AudioBuffer<float>& buffer)
{
    const int length = ringLengthFor(
        MySharedData::measureLengthSamples(getInternalSampleRate(), getSharedPlayHead().getPosition()));
    // Carries on from the last write instead of the host's time; the modulo fits a position left
    // by a longer ring into this one.
    if (auto* ring = ringForLength(length))
        writeRing(*ring, buffer, stftWritePosition.load() % ring->buffer.getNumSamples());
}

int FFTProcessor::getMeasureRingLength()
{
    return ringLengthFor(
        MySharedData::measureLengthSamples(getInternalSampleRate(), getSharedPlayHead().getPosition()));
}

void FFTProcessor::serviceRingRequest()
{
    const juce::ScopedLock sl(processLock);
    const int length = requestedRingLength.load();
    const auto* ring = rings.getPublished();
    // The request stays stored, so comparing it with the published length keeps repeated calls
    // from building the same ring again.
    if (length > 0 && (ring == nullptr || ring->buffer.getNumSamples() != length))
        publishRing(length);
    if (rings.getNumRetired() > 0)
        rings.reclaim();
}

void FFTProcessor::resetSTFT()
{
    stftWritePosition = 0;
    resetRequested = true;
}

int FFTProcessor::getSTFTLength()
{
    const auto* ring = rings.acquire(historyReader);
    return ring != nullptr ? ring->buffer.getNumSamples() : 0;
}

bool FFTProcessor::is_STFT_available(int start, int length)
{
    const int ringLength = getSTFTLength();
    // The write position counts in the audio thread's ring, so it says nothing about a region of
    // another one.
    if (rings.getHeld(historyReader) != rings.getHeld(audioReader))
        return false;
    const int position = stftWritePosition.load();
    if (ringLength <= 0 || length <= 0)
        return true;
    // Region 900 to 1099 of a ring of 1000 wraps: write positions 950 and 50 are inside, 100 is
    // outside.
    const bool inside = start + length > ringLength ? (position >= start || position < start + length - ringLength)
                                                    : (position >= start && position < start + length);
    return ! inside;
}

bool FFTProcessor::read_STFT(int start, int length, FFT_Frame* frame)
{
    auto* ring = rings.acquire(historyReader);
    auto* set = resolutions.acquire(historyReader);
    if (ring == nullptr || set == nullptr || frame == nullptr || length <= 0)
        return false;
    const int ringLength = ring->buffer.getNumSamples();
    if (ringLength <= 0)
        return false;

    auto& work = set->historyWork;
    if (work.size() != 2 * length)
        work.resize(2 * length);
    const int first = ((start % ringLength) + ringLength) % ringLength;
    const auto span = packSpan(first, juce::jmin(length, ringLength));
    readSpan.store(span);
    const auto writing = writeSpan.load();
    if (writing != noSpan && spansOverlap(span, writing, ringLength))
    {
        readSpan.store(noSpan);
        return false;
    }
    const float* left = ring->buffer.getReadPointer(0);
    const float* right = ring->buffer.getReadPointer(1);
    for (int i = 0, index = first; i < length; ++i, index = index + 1 < ringLength ? index + 1 : 0)
        work.getReference(i) = 0.5f * left[index] + 0.5f * right[index];
    // Withdrawn as soon as the samples are copied out, so that the audio thread need not drop any
    // during the slower transform.
    readSpan.store(noSpan);
    std::fill(work.begin() + length, work.end(), 0.0f);

    frame->position = (float) start / (float) ringLength;
    frame->length = (float) length / (float) ringLength;

    if (frame->getResolution() != length)
        frame->set_FFT_Res(length, FFT_Frame::defaultMelBands);
    std::copy_n(work.begin(), juce::jmin(work.size(), frame->timeData.size()), frame->timeData.begin());
    frame->isEmpty = false;
    // Acquires the history set anew and may let go of the one that work belongs to, so work must
    // not be used past here.
    calculateFrameSpectrum(frame);
    return true;
}

void FFTProcessor::calculateFrameSpectrum(FFT_Frame* frame)
{
    auto* set = resolutions.acquire(historyReader);
    if (set == nullptr || frame == nullptr)
        return;
    // Only the first half of timeData is passed, where read_STFT puts the samples; the zeros lie
    // behind them.
    set->historyCore.forward(frame->timeData.begin(), frame->timeData.size() / 2, useWindow.load() == 1,
                             set->historySpectrum.begin(), set->historySpectrum.size());
    frame->setSpectrum(set->historySpectrum);
}
