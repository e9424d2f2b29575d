/*
 * Keeps a ring of numFrames analysis frames that together cover one bar of the source's STFT data.
 * Each pass of process_frames turns the playhead's place in the bar into a target frame and
 * analyses the frames from nextFrame up to it. A frame that cannot be read yet ends the pass, and
 * nextFrame stays on it so that the next pass tries again. Frames are filled in order because
 * analyseFrame measures each one's change against its predecessor in the ring.
 */
#include "effects/analysis/FFT_History.h"

#include <algorithm>
#include <cmath>

float FFT_History::measurePhase(const juce::Optional<juce::AudioPlayHead::PositionInfo>& position)
{
    if (! position.hasValue())
        return 0.0f;
    const auto bpm = position->getBpm();
    if (bpm.hasValue() && std::isfinite(*bpm) && *bpm == 0.0)
        return 0.0f;
    const auto signature = position->getTimeSignature();
    const double beats = signature.hasValue() ? (double) juce::jlimit(2, 20, signature->numerator) : 2.0;
    const auto ppq = position->getPpqPosition();
    const double quarters = ppq.hasValue() && std::isfinite(*ppq) ? *ppq : 0.0;
    // fmod keeps the sign of a negative position, so the clamp puts anything before zero at phase
    // 0. In 4/4 at quarter 5, fmod leaves 1 and the phase is 0.25.
    const double phase = juce::jlimit(0.0, 1.0, std::fmod(quarters, beats) / beats);
    return phase >= 1.0 ? 0.0f : (float) phase;
}

void FFT_History::process_frames()
{
    if (source == nullptr)
        return;
    const auto position = sharedData->getPlayHead().getPosition();
    if (! (position.hasValue() && position->getIsPlaying()))
    {
        nextFrame = 0;
        // Only the first stopped pass resets; later ones leave the cleared state alone until
        // playback has run again.
        if (! resetWhileStopped)
            resetFFT();
        resetWhileStopped = true;
        return;
    }
    resetWhileStopped = false;

    // Until the audio thread writes a ring of this bar's length, no frame has a place in it.
    const int length = source->getMeasureRingLength();
    if (source->getSTFTLength() != length)
        return;
    if (length != ringLengthSeen)
    {
        ringLengthSeen = length;
        nextFrame = 0;
    }

    // The upper clamp matters when a phase just below 1 rounds up to 1.0f as a float.
    const int target = juce::jlimit(0, numFrames - 1, (int) (measurePhase(position) * (float) numFrames));
    const int hop = length / numFrames;
    // The target frame is the one the playhead is in, so the loop stops short of it. With 8
    // frames, nextFrame 6 and target 1, it analyses 6, 7 and 0.
    while (nextFrame.load() != target && ! threadShouldExit())
    {
        const int index = nextFrame.load();
        // A region still being written waits for the next pass; so does a frame of another size than the
        // source's, until the refresh has sized it.
        if (! source->is_STFT_available(hop * index, source->fftSize.load()) || ! analyseFrame(index))
            return;
        nextFrame = (index + 1) % numFrames;
    }
}

int FFT_History::readFrame(int index)
{
    analyseFrame(index);
    return 0;
}

bool FFT_History::analyseFrame(int index)
{
    if (source == nullptr || index < 0 || index >= numFrames)
        return false;
    const int length = source->getSTFTLength();
    const int size = source->fftSize.load();
    const float rate = sharedData->getInternalSampleRate();
    const int hop = length / numFrames;

    const juce::ScopedLock frameLock(frames.getLock());
    auto* frame = frames[index];
    // Adding numFrames keeps the index from going negative: frame 0 is compared with the last
    // frame of the ring.
    auto* previous = frames[(index + numFrames - 1) % numFrames];
    if (frame == nullptr || previous == nullptr || frame->spectrum.size() != size || length <= 0)
        return false;

    // The old state goes before the read, so a failed read leaves the frame marked empty.
    frame->clear();
    frame->grainReady = false;
    frame->onsetSample = 0;
    frame->mfccOutliers.clearQuick();
    frame->isEmpty = true;
    if (! source->read_STFT(hop * index, size, frame) || frame->spectrum.size() != size)
        return false;

    frame->refreshSpectrumStats(frame->spectrum, frame->spectrumStats);
    frame->calculateChangeFrom(*previous, hop);

    std::fill(frame->melSpectrum.begin(), frame->melSpectrum.end(), 0.0f);
    const int bands = juce::jmin(numMelBands, frame->melSpectrum.size(), frame->melPhase.size());
    if (! melBank.isPreparedFor(size, bands, rate))
        melBank.prepare(size, bands, rate);
    melBank.apply(frame->spectrum.begin(), frame->melSpectrum.begin(), &frame->melPhase, true);
    FFT_Frame::refreshStats(frame->melSpectrum, frame->melStats);
    if (previous->melSpectrum.size() == frame->melSpectrum.size())
        frame->calculateMelChange(*previous, 0.0f);

    frame->calculateMFCC(mfccEngine, frame->melSpectrum, false, mfccWork, mfccWorkSpectrum);
    return true;
}
