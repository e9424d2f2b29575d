// The sample player's recorder: new recordings into an empty clip, overdubs ("stacking") onto a playing
// one, their stops, and the hand-over of a recorded loop to the bar grid.
//
// The audio thread writes the clip in place inside its read scope and never changes its size: a recording
// writes into a reserve sized on the message thread (the track limit plus one measure) and only grows the
// length it uses of it. Whatever reshapes the clip (the sizing, the trim of a finished recording, the fold
// of a loop) runs on the message thread or the record helper, asked for through atomics when a press
// arrives on another thread.
#include "sampler/player/LoopRecordHelper.h"
#include "sampler/player/SamplePlayer.h"

#include <cmath>

thread_local bool SamplePlayer::insideBlock = false;
thread_local int SamplePlayer::ownWrites = 0;

namespace
{
// The stack level moves by this much per written sample: 1000 samples from silence to full.
constexpr float stackLevelStep = 0.001f;
constexpr float defaultOverviewBin = 512.0f;
} // namespace

//==== Queries ========================================================================================
bool SamplePlayer::isFinishingRecording() const noexcept
{
    return trimRequest.load() >= 0 || (recordHelper != nullptr && recordHelper->isBusy());
}

int SamplePlayer::recordingReserve() const
{
    return (int) (trackSeconds * (double) internalRate()) + std::max(measureLength(), 1);
}

double SamplePlayer::masterBarPhase() const
{
    const auto info = const_cast<SamplePlayer*>(this)->getSharedPlayHead().getPosition();
    if (! info.hasValue())
        return 0.0;
    if (const auto bpm = info->getBpm(); bpm.hasValue() && *bpm == 0.0)
        return 0.0;
    const auto signature = info->getTimeSignature();
    const double beats = signature.hasValue() ? (double) juce::jlimit(2, 20, signature->numerator) : 2.0;
    const double ppq = info->getPpqPosition().orFallback(0.0);
    const double phase = std::isfinite(ppq) ? juce::jlimit(0.0, 1.0, std::fmod(ppq, beats) / beats) : 0.0;
    return phase >= 1.0 ? 0.0 : phase;
}

void SamplePlayer::setPlainValue(int paramIndex, float plain)
{
    auto* p = getMidiParam(paramIndex);
    if (p == nullptr)
        return;
    const juce::ScopedValueSetter<int> own(ownWrites, ownWrites + 1);
    // Elsewhere than on the message thread the value is stored without telling the host or the listeners.
    if (canReshapeClip())
        p->setParamValue(plain);
    else
        p->updateValue(p->convertTo0to1(plain), false, 0.0);
}

//==== Starting ========================================================================================
void SamplePlayer::recordNewClip()
{
    if (recording.load() || isFinishingRecording())
        return;
    if (! canReshapeClip())
    {
        newClipRequested = true;
        return;
    }
    prepareNewClip();
    startRecordingAt(masterBarPhase());
}

void SamplePlayer::prepareNewClip()
{
    clip->clear();
    if (clip->getSampleRate() <= 0.0f)
        clip->setSampleRate(internalRate());
    const int measure = std::max(measureLength(), 1);
    clip->setLength(recordingReserve(), true);
    usedLength = measure;
    recordPosition = 0.0;
    // A stop asked for before an unload must not end the new recording at its first bar.
    stopAtBar = false;

    setPlainValue(measureLengthBaseParam, 1.0f);
    setPlainValue(tempoParam, 1.0f);
    setPlainValue(speedParam, 0.0f);
    setPlainValue(pitchSemisParam, 0.0f);
    if (auto* record = getMidiParam(recordParam))
        record->updateValue(1.0f, false, 0.0);
    if (getPlayMode() == Loop)
    {
        loopEntered = true;
        loopOn = true;
    }
    requestFocus();
    requestStateMessage();
}

void SamplePlayer::startRecordingAt(double phase)
{
    const int measure = std::max(measureLength(), 1);
    int offset = 0;
    if (getPlayMode() == Loop)
    {
        const int block = getSharedData().getInternalBlockSize();
        offset = ((int) (phase * measure - block + measure)) % measure;
        offset = offset < 0 ? offset + measure : offset;
    }
    recordStartOffset = offset;
    recordPosition = 0.0;
    recording = true;
}

void SamplePlayer::beginRequestedRecording()
{
    if (recordStartPending.exchange(false))
        startRecordingAt(masterBarPhase());
}

//==== The block (audio thread) =======================================================================
void SamplePlayer::recordBuffer(juce::AudioBuffer<float>& input)
{
    const int n = input.getNumSamples();
    const int inputChannels = input.getNumChannels();
    const AudioClip::ScopedAudioRead read(*clip);
    if (read.canRead() && n > 0 && inputChannels > 0)
    {
        auto& audio = read.getBufferForWriting();
        const int stored = audio.getNumSamples();
        const int used = usedLength.load();
        const int length = used >= 0 ? std::min(used, stored) : stored;
        if (recording.load())
            recordInto(audio, input, length);
        else if (length > 0)
            stackInto(audio, input, length);
    }
    input.clear();
}

void SamplePlayer::recordInto(juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& input, int length)
{
    const int n = input.getNumSamples();
    const int stored = audio.getNumSamples();
    if (length <= 0 || stored <= 0)
        return;
    const int measure = std::max(measureLength(), 1);
    const int pos = juce::jlimit(0, stored, (int) recordPosition.load());

    // The length grows a measure at a time, inside the reserve.
    if (pos + n + 100 >= length)
        usedLength = std::min(stored, std::max(length + measure, pos + n + 101));

    const int count = std::min(n, stored - pos);
    for (int c = 0; c < 2 && count > 0; ++c)
        audio.copyFrom(c, pos, input, std::min(c, input.getNumChannels() - 1), 0, count);

    const float measuresBegun = (float) ((pos - recordStartOffset.load()) / measure + 1);
    if (getParamValue(measureLengthBaseParam) != measuresBegun)
        setPlainValue(measureLengthBaseParam, measuresBegun);
    recordPosition = (double) (pos + count);
    overviewFeed.measureWritten(audio, clip->getShapeEpoch(), pos, count, stored);

    // The reserve is full: the recording ends as a stop would end it, with what it wrote.
    if (count < n)
    {
        if (auto* record = getMidiParam(recordParam))
            record->updateValue(0.0f, false, 0.0);
        stopRecording();
    }
}

void SamplePlayer::stackInto(juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& input, int length)
{
    const int n = input.getNumSamples();
    const float r = getParamValue(tempoParam) * (float) n; // clip samples this block covers
    if (! (r > 0.0f) || ! std::isfinite(r))
        return;
    const bool on = stacking.load();
    const float decay = juce::jlimit(0.0f, 1.0f, getParamValue(stackDecayParam) / 100.0f);
    // The write position is a double, as the play position it follows: only positions within the block
    // are floats.
    const double from = recordPosition.load();
    const float* in[2] = { input.getReadPointer(0), input.getReadPointer(std::min(1, input.getNumChannels() - 1)) };
    float* out[2] = { audio.getWritePointer(0), audio.getWritePointer(std::min(1, audio.getNumChannels() - 1)) };

    for (int j = 0; (float) j < r; ++j)
    {
        const float x = (float) n * (float) j / r;
        const int a = juce::jlimit(0, n - 1, (int) x), b = juce::jlimit(0, n - 1, (int) (x + 1.0f));
        const float t = x - std::floor(x);
        stackLevel = juce::jlimit(0.0f, 1.0f, stackLevel + (on ? stackLevelStep : -stackLevelStep));
        const float keep = on ? 1.0f - (1.0f - decay) * stackLevel : 1.0f;
        int i = ((int) ((double) j + from + (double) length)) % length;
        i = i < 0 ? i + length : i;
        for (int c = 0; c < 2; ++c)
        {
            const float fresh = in[c][a] + (in[c][b] - in[c][a]) * t;
            out[c][i] = keep * out[c][i] + stackLevel * fresh;
        }
    }

    double next = std::fmod(from + (double) r, (double) length);
    next = next < 0.0 ? next + (double) length : next;
    recordPosition = next;
    const int first = ((int) (from + (double) length)) % length;
    overviewFeed.measureWritten(audio, clip->getShapeEpoch(), first < 0 ? first + length : first, (int) std::ceil(r),
                                length);
}

//==== Stopping =======================================================================================
void SamplePlayer::triggerStopRecording()
{
    if (stacking.load())
    {
        stacking = false;
        stopRecording();
    }
    else if (getPlayMode() == Loop)
    {
        stopAtBar = true;
        setPlayState(StopAtBar);
    }
    else
    {
        stopRecording();
    }
    if (isAudioThread())
        getOutputNode().calculateCurrentVolume();
}

void SamplePlayer::stopRecording()
{
    if (recording.exchange(false))
    {
        const int measure = std::max(measureLength(), 1);
        const int written = (int) recordPosition.load();
        const int used = std::max(0, (int) clipLength());
        if (getPlayMode() != Loop)
        {
            requestTrim(std::min(written, used));
        }
        else
        {
            // The stop asked for has come; left set, it would end an overdub that follows at once.
            stopAtBar = false;
            const int tail = written % measure;
            const int whole = written - tail;
            if (whole > 0 && used > whole)
                recordHelper->startCopy(measure * std::max(1, (int) std::round((double) whole / measure)));
            else
                requestTrim(used); // shorter than a measure: nothing to fold, the reserve goes
            if (whole > 0)
                for (auto* point : loopPoints)
                {
                    const float fraction = (float) tail / (float) whole;
                    if (canReshapeClip())
                        point->setParamValue(fraction);
                    else
                        point->updateValue(point->convertTo0to1(fraction), false, 0.0);
                }
        }
    }
    if (restackAfterStop.exchange(false))
        setStacking(true, true);
}

void SamplePlayer::requestTrim(int numSamples)
{
    usedLength = std::max(0, numSamples);
    if (canReshapeClip())
        trimRecordingTo(numSamples);
    else
        trimRequest = std::max(0, numSamples);
}

void SamplePlayer::trimRecordingTo(int numSamples)
{
    clip->editBuffer([numSamples](juce::AudioBuffer<float>& audio) {
        const int length = std::max(0, numSamples);
        if (length >= audio.getNumSamples())
            return;
        juce::AudioBuffer<float> exact(2, length);
        for (int c = 0; c < 2 && audio.getNumChannels() > 0; ++c)
            exact.copyFrom(c, 0, audio, std::min(c, audio.getNumChannels() - 1), 0, length);
        audio = std::move(exact);
    });
    reserveReleased();
    clip->refreshFullRMS();
    requestStateMessage();
}

//==== Stacking =======================================================================================
void SamplePlayer::setStacking(bool on, bool restart)
{
    if (on && ! hasSamples())
    {
        if (! canReshapeClip())
        {
            stackRequest = 1 + (on ? 1 : 0) + (restart ? 2 : 0);
            return;
        }
        if (clip->getSampleRate() <= 0.0f)
            clip->setSampleRate(internalRate());
        clip->setLength(std::max(measureLength(), 1), true);
        reserveReleased();
    }

    // During a recording the last press decides whether stacking follows its stop.
    if (recording.load() || recordStartPending.load())
    {
        restackAfterStop = on;
        return;
    }

    if (on)
    {
        if (restart)
            recordPosition = playPosition.load();
        loopEntered = true;
        loopOn = true;
    }
    stacking = on;
    const float value = on ? 1.0f : 0.0f;
    for (int i : { (int) recordParam, (int) stackParam })
        if (auto* p = getMidiParam(i); p != nullptr && p->getValue() != value)
            p->updateValue(value, false, 0.0);
    requestStateMessage();
}

//==== Message thread =================================================================================
void SamplePlayer::recordFinished()
{
    reserveReleased();
    if (! hasSamples())
        return;
    setPlainValue(tempoParam, 1.0f);
    setPlainValue(pitchSemisParam, 0.0f);

    const double phase = masterBarPhase();
    double measure = 44100.0;
    const auto info = getSharedPlayHead().getPosition();
    if (getSampleRate() > 0.0 && info.hasValue() && info->getTimeSignature().hasValue())
    {
        const auto bpm = info->getBpm();
        const double beat = bpm.hasValue() && *bpm > 0.0 ? 60.0 / *bpm : 0.5;
        measure = getSampleRate() * juce::jlimit(2, 20, info->getTimeSignature()->numerator) * beat;
    }
    const int wholeMeasure = std::max(1, (int) measure);
    setPlainValue(measureLengthBaseParam, (float) ((int) clipLength() / wholeMeasure));

    setLooping(true);
    stopAtBar = false;
    const int start = (int) (phase * measure);
    // An overdub asked for during the recording writes where the loop plays.
    if (stacking.load())
        recordPosition = (double) start;
    play(start, 1.0f, false);
    refreshPresetMeta(false);
    sendChangeMessage();
}

void SamplePlayer::carryOutRecordRequests()
{
    if (newClipRequested.exchange(false) && ! recording.load() && ! isFinishingRecording())
    {
        prepareNewClip();
        recordStartPending = true;
    }
    if (const int request = stackRequest.exchange(0); request != 0)
        setStacking(((request - 1) & 1) != 0, ((request - 1) & 2) != 0);
    if (const int length = trimRequest.load(); length >= 0)
    {
        trimRecordingTo(length);
        trimRequest = -1;
    }
    recordHelper->startIfPending();
    if (stateRefreshRequested.exchange(false))
        refreshState();
    refreshRecordOverview();
}

void SamplePlayer::refreshRecordOverview()
{
    // While the clip is being reshaped its lock is held for the whole pass, and what was measured before
    // describes samples that move: the reshape rebuilds the overview itself.
    if (isFinishingRecording())
    {
        overviewFeed.discard();
        return;
    }
    const float stored = clip->getRmsBinSize();
    overviewFeed.setBinSize(stored >= 1.0f ? stored : defaultOverviewBin);
    overviewFeed.deliverTo(*clip);
}
