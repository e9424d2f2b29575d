// The deck's block: its speed for every sample, then its mix.
#include "turntable/deck/Turntable.h"

#include "turntable/platter/TurntableMidiAdaptor.h"
#include "turntable/vinyl/VinylAdaptor.h"

#include <cmath>

namespace
{
// The low-pass that rounds off changes in the motor speed. With a Q below 0.5 a second-order
// low-pass is overdamped, so it settles on a new speed without overshooting.
constexpr double controlFilterHz = 25.0;
constexpr double controlFilterQ = 0.35355338;
constexpr int midiReserveBytes = 8192;
} // namespace

// Sizes the block's working storage for maxBlock before audio runs. The sample rate is stored
// first because rebuildControlFilter, called last, reads it and does nothing while it is 0.
void Turntable::prepareToPlay_internal(double rate, int maxBlock)
{
    sampleRate = static_cast<float>(rate);
    vinylAdaptor->prepareToPlay(rate, maxBlock);
    {
        // addScratch may be assigning this array at the same moment, so its storage is changed
        // under the same lock.
        const juce::ScopedLock sl(scratchLock);
        scratchArray.ensureStorageAllocated(2 * maxBlock);
    }
    midiAdaptor->setSampleRate(static_cast<int>(rate));
    midiAdaptor->reserveBlock(maxBlock);

    speedPath.ensureStorageAllocated(maxBlock);
    gainCurve.ensureStorageAllocated(maxBlock);
    deckMix.setSize(2, maxBlock, false, false, true);
    workBuffer.setSize(2, maxBlock, false, false, true);
    vinylMidi.ensureSize(midiReserveBytes);
    samplerMidi.ensureSize(midiReserveBytes);
    getOutputNode().volume.getParam()->prepareAutomationCurve(maxBlock);

    gainSmoother.prepare(rate);
    speedSmoother.prepare(rate);
    rebuildControlFilter();
}

void Turntable::rebuildControlFilter()
{
    if (sampleRate != 0.0f)
        controlFilter.setLowPass(static_cast<double>(sampleRate), controlFilterHz, controlFilterQ);
}

// The base class stores the play head for this processor alone, so the effects chain has to be
// given it separately.
void Turntable::setPlayHead(juce::AudioPlayHead* head)
{
    juce::AudioProcessor::setPlayHead(head);
    if (auto* chain = getEffectsHost())
        chain->setPlayHead(head);
}

void Turntable::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Changes made inside the block (the deck's own writes, MIDI) act at once; others wait for a block.
    audioThread.store(juce::Thread::getCurrentThreadId());
    // Runs before the speed is worked out, so whatever it changes already counts in this block.
    runPendingResync();
    processBlock_vinyl(buffer, midi);
    processBlock_audio(buffer, midi);
    audioThread.store(nullptr);
}

// Works out the speed of every sample in the block. The adaptors get a copy of the MIDI, which
// leaves the original untouched for the sample players that run afterwards.
void Turntable::processBlock_vinyl(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    vinylMidi.clear();
    vinylMidi.addEvents(midi, 0, -1, 0);
    const int n = buffer.getNumSamples();
    // The whole block only when it is the one this block came from (the base pipeline runs a longer one in
    // pieces).
    auto* whole = vinylSource;
    vinylAdaptor->processBlock(whole != nullptr && whole->getNumSamples() == n ? *whole : buffer, vinylMidi);
    midiAdaptor->processMidi(vinylMidi, n);
    calculateCurrentFreq(n, vinylMidi);
}

// Runs the two adaptors directly on the caller's buffers, without building a speed path.
void Turntable::processVinylControl(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    vinylAdaptor->processBlock(buffer, midi);
    midiAdaptor->processMidi(midi, buffer.getNumSamples());
}

// The motor's nominal speed: 0 when stopped, otherwise semitones turned into a ratio. 12 gives 2,
// -12 gives 0.5 and 0 gives 1.
float Turntable::getBaseSpeed() const
{
    if (valueOf(playParam) == 0.0f)
        return 0.0f;
    return static_cast<float>(std::pow(2.0, static_cast<double>(valueOf(playSpeedParam)) / 12.0));
}

// Compares the final sample of the last block, so at base 1 speeds between 0.95 and 1.05 count as
// near.
bool Turntable::isPlayingNearBaseSpeed() const { return std::abs(lastSpeed.load() - getBaseSpeed()) < 0.05f; }

bool Turntable::isScratching() const { return valueOf(touchParam) != 0.0f; }

void Turntable::setMouseScratching(bool on)
{
    mouseScratching.store(on);
    setParam(touchParam, on ? 1.0f : 0.0f);
}

// Writes Touch only when the state changes, so a repeated false does not release a Touch that the
// mouse is holding.
void Turntable::setMidiScratching(bool on)
{
    if (midiScratching.exchange(on) != on)
        setParam(touchParam, on ? 1.0f : 0.0f);
}

// Copies one factor per sample for buildFreqPath to use once. A second call before then replaces
// the first set, and a null pointer is ignored.
void Turntable::addScratch(juce::Array<float>* factors)
{
    if (factors == nullptr)
        return;
    const juce::ScopedLock sl(scratchLock);
    scratchArray = *factors;
}

// Chooses one target speed for the block. The mouse or the motor proposes it, then rewind,
// fast-forward and automation override it in that order, so the later one wins when several are
// on.
void Turntable::calculateCurrentFreq(int numSamples, juce::MidiBuffer&)
{
    const float base = getBaseSpeed();
    float s = 0.0f;

    if (mouseScratching.load())
    {
        // With sensitivity 100 and base 1, a mouse value of 2 gives 2 * 100 / 200 = 1. Without
        // Touch the target stays 0.
        if (valueOf(touchParam) != 0.0f)
            s = static_cast<float>(static_cast<double>(mouseScratch.load())
                                   * static_cast<double>(valueOf(sensitivityParam)) / 200.0
                                   * static_cast<double>(base));
    }
    else
    {
        const float c = speedSmoother.current;
        const float friction = valueOf(frictionParam);
        if (getEnabledParam().getParamValue() == 0.0f)
        {
            // A disabled deck runs down at a tenth of the friction: from 1 with friction 0.5 the
            // next target is 0.95.
            s = c + (0.0f - c) * 0.1f * friction;
            setParam(syncParam, 0.0f);
        }
        else
        {
            // The test is on the step, not on the distance to base: the approach stops once one step is
            // smaller than 0.001, up to 0.001 / friction short of base.
            const float t = c + (base - c) * friction;
            s = std::abs(t - c) < 0.001f ? c : t;
        }
    }

    if (valueOf(rewParam) != 0.0f)
        s = -4.0f;
    if (valueOf(ffParam) != 0.0f)
        s = 4.0f;
    // Closes the last 0.001, so 0.9995 becomes exactly 1. isSynced compares speeds for equality
    // and would otherwise fail.
    if (std::abs(base - s) < 0.001f)
        s = base;
    if (valueOf(touchParam) != 0.0f && valueOf(syncParam) != 0.0f)
        setParam(syncParam, 0.0f);
    if (automationMode.load())
        s = valueOf(scratchParam);
    // The next block starts from the smoother's current value, so a NaN let in here would keep
    // feeding itself.
    if (! std::isfinite(s))
        s = 0.0f;

    speedSmoother.setTarget(s);
    buildFreqPath(numSamples);
}

// Turns the target into one speed per sample, applies the hand controls, then moves the slice
// window along the result. This has to finish before the players run, because moveInset sets their
// jump points for the same block.
void Turntable::buildFreqPath(int numSamples)
{
    const int n = juce::jmax(0, numSamples);
    speedPath.resize(n);
    auto* path = speedPath.getRawDataPointer();
    for (int i = 0; i < n; ++i)
        path[i] = speedSmoother.next();
    // Filtered before vinyl, platter and scratch factors are applied, so those reach the path
    // unsmoothed.
    controlFilter.process(path, n);

    if (! automationMode.load())
    {
        // Only while vinyl is on and a format is set: switching "Vinyl" off returns the deck to its motor
        // rather than freezing it at the last decoded speed.
        if (vinylAdaptor->isDrivingSpeed())
        {
            const auto& vinyl = vinylAdaptor->getFreqArray();
            if (vinyl.size() == n)
                juce::FloatVectorOperations::multiply(path, vinyl.begin(), n);
        }
        // Vinyl scales the motor's speed while the platter adds to it: 1 with vinyl 0.5 and
        // platter 0.2 gives 0.7. An array that does not match the block length is skipped.
        const auto& platter = midiAdaptor->getFreqArray();
        if (midiScratching.load() && platter.size() == n)
            juce::FloatVectorOperations::add(path, platter.begin(), n);
    }

    // The audio thread does not wait: if addScratch holds the lock, the factors stay for a later
    // block. Once used they are cleared, so that they apply to one block only.
    if (const juce::ScopedTryLock sl(scratchLock); sl.isLocked() && scratchArray.size() == n && n > 0)
    {
        juce::FloatVectorOperations::multiply(path, scratchArray.begin(), n);
        scratchArray.clearQuick();
    }

    // Keeps one speed out of every historyStride samples. A block shorter than that records
    // nothing, and a remainder is not carried over.
    if (n >= historyStride)
        for (int i = 0; i < n / historyStride; ++i)
        {
            const float v = path[historyStride * i];
            speedHistory.push(v);
            // Speeds from -4 to 4, the rewind and fast-forward speeds, fill the range -1 to 1;
            // normal speed shows as 0.25.
            const float shown = juce::jlimit(-1.0f, 1.0f, v * 0.25f);
            speedQueue->writeTo(&shown, 1);
        }

    checkAutoSync(n);
    moveInset(path, n);

    const float last = n > 0 ? path[n - 1] : 0.0f;
    // In automation mode this parameter is the input, and writing the smoothed result back would
    // overwrite the requested speed.
    if (! automationMode.load() && n > 0)
        setParam(scratchParam, last);
    lastSpeed.store(last);
}

void Turntable::processBlock_audio(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int n = buffer.getNumSamples();
    // Kept content would make JUCE allocate a new block for a longer block after a shorter one; the mix is
    // cleared below anyway.
    if (deckMix.getNumSamples() != n)
        deckMix.setSize(2, n, false, true, true);
    if (! deckMix.hasBeenCleared())
        deckMix.clear();

    // The buffer still holds the deck's input here; it is replaced by the mix only further down.
    runSamplers(buffer, midi);

    applyCrossfadeCurve();

    if (n < 1)
        return;
    // The mix replaces the input instead of being added to it. Channels beyond the second are left
    // as they are.
    for (int c = 0; c < juce::jmin(2, buffer.getNumChannels()); ++c)
    {
        if (deckMix.hasBeenCleared())
            buffer.clear(c, 0, n);
        else
            buffer.copyFrom(c, 0, deckMix, c, 0, n);
    }
}

// Multiplies the mix by the gain curve sample by sample, up to the shorter of the two, so an empty
// curve changes nothing. A cleared mix returns early, because asking for a write pointer would
// drop its cleared flag, which processBlock_audio tests next.
void Turntable::applyCrossfadeCurve()
{
    if (deckMix.hasBeenCleared())
        return;
    const int n = juce::jmin(deckMix.getNumSamples(), gainCurve.size());
    for (int c = 0; c < juce::jmin(2, deckMix.getNumChannels()); ++c)
        juce::FloatVectorOperations::multiply(deckMix.getWritePointer(c), gainCurve.begin(), n);
}
