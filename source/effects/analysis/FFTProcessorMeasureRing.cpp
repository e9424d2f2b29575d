#include "effects/analysis/FFTProcessor.h"

#include <algorithm>

// The audio thread never re-creates the ring: it asks the message thread for one of the new length and
// goes on writing the old one, modulo its own length, until the new one arrives.
FFTProcessor::MeasureRing* FFTProcessor::ringForLength(int length)
{
    auto* ring = rings.acquire(audioReader);
    if (length > 0 && (ring == nullptr || ring->buffer.getNumSamples() != length))
        if (requestedRingLength.exchange(length) != length)
            triggerAsyncUpdate();
    if (ring == nullptr || ring->buffer.getNumSamples() <= 0)
        return nullptr;
    if (resetRequested.exchange(false))
    {
        if (! ring->isClear)
            ring->buffer.clear();
        ring->isClear = true;
    }
    return ring;
}

void FFTProcessor::writeRing(MeasureRing& ring, juce::AudioBuffer<float>& block, int position)
{
    const int ringLength = ring.buffer.getNumSamples();
    CopyToCircularBuffer(&ring.buffer, position, &block, 1.0f, 1.0f);
    ring.isClear = false;
    stftWritePosition = (int) (((juce::int64) position + block.getNumSamples()) % ringLength);
}

int FFTProcessor::ringLengthFor(int measureLength) const noexcept
{
    // A bar of 20 beats at 18.75 bpm lasts 64 s; a host's slower tempo keeps a ring of that length, written
    // modulo it, rather than one of any size.
    const double longest = juce::jlimit(1.0, (double) (1 << 26), getInternalSampleRate() * 64.0);
    return juce::jlimit(1, (int) longest, measureLength);
}

void FFTProcessor::writeToSTFTBuffer(juce::AudioBuffer<float>& buffer)
{
    const int length = ringLengthFor(
        MySharedData::measureLengthSamples(getInternalSampleRate(), getSharedPlayHead().getPosition()));
    if (auto* ring = ringForLength(length))
        writeRing(*ring, buffer, stftWritePosition.load() % ring->buffer.getNumSamples());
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
    const int position = stftWritePosition.load();
    if (ringLength <= 0 || length <= 0)
        return true;
    const bool inside = start + length > ringLength ? (position >= start || position < start + length - ringLength)
                                                    : (position >= start && position < start + length);
    return ! inside;
}

void FFTProcessor::read_STFT(int start, int length, FFT_Frame* frame)
{
    auto* ring = rings.acquire(historyReader);
    auto* set = resolutions.acquire(historyReader);
    if (ring == nullptr || set == nullptr || frame == nullptr || length <= 0)
        return;
    const int ringLength = ring->buffer.getNumSamples();
    if (ringLength <= 0)
        return;
    frame->position = (float) start / (float) ringLength;
    frame->length = (float) length / (float) ringLength;

    auto& work = set->historyWork;
    if (work.size() != 2 * length)
        work.resize(2 * length);
    const float* left = ring->buffer.getReadPointer(0);
    const float* right = ring->buffer.getReadPointer(1);
    const int first = ((start % ringLength) + ringLength) % ringLength;
    for (int i = 0, index = first; i < length; ++i, index = index + 1 < ringLength ? index + 1 : 0)
        work.getReference(i) = 0.5f * left[index] + 0.5f * right[index];
    std::fill(work.begin() + length, work.end(), 0.0f);

    if (frame->getResolution() != length)
        frame->set_FFT_Res(length, FFT_Frame::defaultMelBands);
    std::copy_n(work.begin(), juce::jmin(work.size(), frame->timeData.size()), frame->timeData.begin());
    frame->isEmpty = false;
    calculateFrameSpectrum(frame);
}

void FFTProcessor::calculateFrameSpectrum(FFT_Frame* frame)
{
    auto* set = resolutions.acquire(historyReader);
    if (set == nullptr || frame == nullptr)
        return;
    set->historyCore.forward(frame->timeData.begin(), frame->timeData.size() / 2, useWindow.load() == 1);
    set->historyCore.copyResult(set->historySpectrum.begin(), set->historySpectrum.size());
    frame->setSpectrum(set->historySpectrum);
}
