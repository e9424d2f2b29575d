/*
 * Measures the speed of a control record from its stereo carrier and renders it as one value per
 * sample. decodeChunk filters the audio, times the left channel's upward crossings of its running
 * mean, takes the direction from the right channel and leaves the results in measurements.
 * renderSpeed then glides from one measurement to the next and can smooth the result with a
 * low-pass. New low-pass coefficients wait under a spin lock that the audio thread only tries.
 * With a sample rate or carrier of 0 nothing is decoded, so both preparing and choosing a type
 * come before the first block.
 */
#include "turntable/timecode/TimecodeReader.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double butterworthQ = 0.7071067811865475;
constexpr double bandFilterQ = 1.4142135623730951;
constexpr float defaultWindowMs = 1.7f;
constexpr double defaultControlFreq = 10.0;
// The statistics' rings are grown while preparing so that no window change allocates on the audio thread;
// longer windows are limited to this.
constexpr float longestRmsWindowMs = 50.0f;
constexpr int shortestTimedPeriod = 5;
constexpr double decayFactor = 0.975;
constexpr double gatedFactor = 0.9;
constexpr float stoppedSpeed = 0.001f;
constexpr float nominalSnap = 0.001f;

juce::int32 windowSamples(juce::int32 sampleRate, float ms)
{
    // The fraction is dropped: 1.7 ms at 44100 Hz is 74.97 samples and gives 74.
    return static_cast<juce::int32>(static_cast<float>(sampleRate) / 1000.0f * ms);
}

// Equal within float rounding: a ramp restarts only for a speed that really differs from its target.
bool sameSpeed(float a, float b) noexcept
{
    // Two equal infinities would differ by NaN below, so they are compared directly; a NaN equals
    // nothing, itself included.
    if (! std::isfinite(a) || ! std::isfinite(b))
        return a == b;

    const float difference = std::abs(a - b);
    // The absolute limit serves speeds next to 0, where the relative one shrinks to nothing.
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::max(std::abs(a), std::abs(b)) * std::numeric_limits<float>::epsilon();
}

// At or below the floor the gain is exactly 0 and not merely small; above it, -40 dB gives 0.01.
float decibelsToGain(float db, float floorDb) { return db > floorDb ? std::pow(10.0f, db * 0.05f) : 0.0f; }
} // namespace

float TimecodeReader::getCarrierFrequency(VinylType type) noexcept
{
    // The sign carries direction: handleCrossing divides by this value, so a negative carrier
    // turns the sign of the speed round, while rebuildFilters uses its magnitude. The 0 for no
    // type is what isDecoding and rebuildFilters test for.
    switch (type)
    {
        case msPinky: return 1200.0f;
        case traktor: return -2000.0f;
        case traktorMKII: return -3000.0f;
        case torq: return 1200.0f;
        case serato: return -1000.0f;
        case mixvibes: return 1200.0f;
        case mixvibesCDJ: return 3000.0f;
        case none:
        default: return 0.0f;
    }
}

juce::String TimecodeReader::getTypeName(VinylType type)
{
    // Indexed by the enum's value, so the order here has to follow VinylType.
    static const char* const names[numVinylTypes] { "none", "ms pinky", "traktor",  "traktor MKII",
                                                    "torq", "serato",   "mixvibes", "mixvibes CDJ" };
    return type >= 0 && type < numVinylTypes ? juce::String(names[type]) : juce::String();
}

TimecodeReader::TimecodeReader()
{
    // Made once up front, because addEvent writes through these pointers on the audio thread
    // without a null check.
    for (auto& queue : debugQueues)
        queue = new LockFreeQueue();
}

//======================================================================================================
// Message thread

void TimecodeReader::prepareToPlay(double newSampleRate, int blockSize)
{
    const double rate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    sampleRate = static_cast<juce::int32>(rate);
    // Also the chunk length of processBlock. A sample adds at most one measurement, so storage for
    // this many is enough for a chunk.
    maxBlockSize = juce::jmax(blockSize, 64);

    freqArray.ensureStorageAllocated(maxBlockSize);
    measurements.ensureStorageAllocated(maxBlockSize);

    {
        const juce::SpinLock::ScopedLockType sl(controlLock);
        setControlFilter(defaultControlFreq, butterworthQ);
    }
    // Called after the lock's scope has closed: the spin lock is not re-entrant, so the try inside
    // would fail and leave the new coefficients pending.
    takeControlFilterUpdate();
    controlFilter.reset();

    // A 5 ms glide, 220 samples at 44100 Hz. Below 200 Hz it comes to 0, and startRampTowards then
    // jumps.
    rampLength = static_cast<juce::int32>(std::floor(rate * 0.005));
    rampValue = rampTarget = 0.0f;
    rampSamplesLeft = 0;

    // Preparing puts both windows back to the default, so another length has to be set after it.
    avgWindowSamples = windowSamples(sampleRate, defaultWindowMs);
    rmsWindowSamples = windowSamples(sampleRate, defaultWindowMs);

    const int longest = windowSamples(sampleRate, longestRmsWindowMs);
    if (longest > preparedWindowCapacity)
    {
        for (auto* stats : { &leftStats, &rightStats })
        {
            // Visiting the longest window grows the rings, and going back does not shrink them. At
            // 48000 Hz that makes room for windows of up to 2400 samples; the trip also clears the
            // statistics.
            const int window = stats->getWinSize();
            stats->setWinSize(longest);
            stats->setWinSize(window);
        }
        preparedWindowCapacity = longest;
    }

    rebuildFilters();
}

void TimecodeReader::setType(VinylType type)
{
    enabled = type != none;
    vinylType = type;
    // Set before the filters are rebuilt, since their cut-offs derive from it. For no type the
    // carrier is 0 and the old coefficients stay.
    carrierFreq = getCarrierFrequency(type);
    rebuildFilters();
}

// setType overwrites this flag, so switching a chosen type off has to come after it.
void TimecodeReader::setEnabled(bool shouldBeEnabled) { enabled = shouldBeEnabled; }

void TimecodeReader::setAvergingWindowSize(float ms) { avgWindowSamples = windowSamples(sampleRate, ms); }

// Converted at the current rate, so it belongs after prepareToPlay; effectiveRmsWindow caps what
// is asked for here.
void TimecodeReader::setRmsWindowSize(float ms) { rmsWindowSamples = windowSamples(sampleRate, ms); }

void TimecodeReader::setFilterSharpness(float newSharpness)
{
    // The limits keep the widening in rebuildFilters between 1 and 8, so its division cannot meet
    // 0.
    sharpness = juce::jlimit(0.0f, 1.0f, newSharpness);
    rebuildFilters();
}

void TimecodeReader::setThreshold(float newThreshold) { threshold = newThreshold; }

void TimecodeReader::rebuildFilters()
{
    if (sampleRate == 0 || carrierFreq == 0.0f)
        return;

    const float carrier = std::abs(carrierFreq);
    // Sharpness 0 widens the band eightfold to each side and 1 not at all. At 0.5 the factor is
    // 4.5: a 1000 Hz carrier gets a low-pass at 4500 Hz and a high-pass at about 222 Hz.
    const float widening = 8.0f - 7.0f * sharpness;
    // At 44100 Hz the low-pass stays at or below 11025 Hz and the high-pass at or above 44 Hz,
    // whatever the carrier.
    const double lowCut = juce::jmin(static_cast<double>(widening * carrier), static_cast<double>(sampleRate / 4));
    const double highCut = juce::jmax(static_cast<double>(carrier / widening), static_cast<double>(sampleRate / 1000));
    const auto lowPass = juce::IIRCoefficients::makeLowPass(sampleRate, lowCut, bandFilterQ);
    const auto highPass = juce::IIRCoefficients::makeHighPass(sampleRate, highCut, bandFilterQ);

    for (auto* filter : { &lowPassLeft, &lowPassRight })
    {
        filter->setCoefficients(lowPass);
        // The state belongs to the old coefficients and would ring under the new ones.
        filter->reset();
    }
    for (auto* filter : { &highPassLeft, &highPassRight })
    {
        filter->setCoefficients(highPass);
        filter->reset();
    }
}

void TimecodeReader::rebuildControlFilter(float freq, float bw)
{
    if (sampleRate == 0)
        return;

    controlFreq = freq;
    double cutoff = juce::jmin(static_cast<double>(freq), static_cast<double>(sampleRate / 2));
    // Keeps the cut-off above 0 for a frequency of 0 or less; the line before holds it to half the
    // sample rate.
    cutoff = juce::jmax(cutoff, 1.0 / sampleRate);
    // More bandwidth means a lower Q: 0 gives 2 x 0.707 = 1.414 and 100 gives 0.5 x 0.707 = 0.354.
    const float q = static_cast<float>(2.0 - 1.5 * static_cast<double>(bw) / 100.0) * 0.70710677f;

    const juce::SpinLock::ScopedLockType sl(controlLock);
    setControlFilter(cutoff, q);
}

void TimecodeReader::setDefaultControlFilter()
{
    if (sampleRate == 0)
        return;

    controlFreq = static_cast<float>(defaultControlFreq);
    const juce::SpinLock::ScopedLockType sl(controlLock);
    setControlFilter(defaultControlFreq, butterworthQ);
}

// The caller holds controlLock, since the coefficients and the flag have to change together for
// takeControlFilterUpdate.
void TimecodeReader::setControlFilter(double cutoff, double q)
{
    const auto coefficients = juce::dsp::IIR::Coefficients<double>::makeLowPass(sampleRate, cutoff, q);
    // JUCE keeps five values for a second-order section, b0, b1, b2, a1, a2, already divided by
    // a0: the order in which ControlSection unpacks them.
    std::copy_n(coefficients->getRawCoefficients(), pendingControl.size(), pendingControl.begin());
    controlPending = true;
}

LockFreeQueue* TimecodeReader::getDebugQueue(int index) const noexcept
{
    return juce::isPositiveAndBelow(index, static_cast<int>(numDebugQueues)) ? debugQueues[(size_t) index].get()
                                                                             : nullptr;
}

//======================================================================================================
// Audio thread

bool TimecodeReader::isDecoding() const noexcept
{
    return sampleRate != 0 && carrierFreq != 0.0f && isEnabled() && vinylType != none;
}

void TimecodeReader::processBlock(float* const* channels, int numSamples)
{
    // Returning here leaves freqArray as it was. Otherwise both channels have to be present and
    // writable, because the filters work in place.
    if (! isDecoding() || channels == nullptr || numSamples < 0)
        return;

    // Recursive filters fading into silence reach denormal numbers, which can be very slow to
    // compute.
    juce::ScopedNoDenormals noDenormals;
    takeControlFilterUpdate();
    setFreqArraySize(numSamples);
    measurements.clearQuick();

    // Each chunk is rendered before the next is decoded, because decodeChunk empties the
    // measurements. With chunks of 512, a block of 1200 runs as 512, 512 and 176, and start keeps
    // the indices relative to the whole block.
    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        const int length = juce::jmin(maxBlockSize, numSamples - start);
        float* const chunk[2] { channels[0] + start, channels[1] + start };
        decodeChunk(chunk, length, start);
        renderSpeed(freqArray.getRawDataPointer() + start, length, start);
    }
}

void TimecodeReader::buildFreqArray(int numSamples)
{
    setFreqArraySize(juce::jmax(0, numSamples));
    // Decodes nothing: it renders whatever measurements are still held, and with none it finishes
    // the glide and holds its target.
    renderSpeed(freqArray.getRawDataPointer(), freqArray.size(), 0);
}

// Shrinking a juce::Array can give its storage back; clearing keeps it, so a block of the prepared size or
// less never allocates, whatever the order of block lengths.
void TimecodeReader::setFreqArraySize(int numSamples)
{
    if (numSamples < freqArray.size())
        freqArray.clearQuick();
    if (numSamples > freqArray.size())
        freqArray.insertMultiple(freqArray.size(), 0.0f, numSamples - freqArray.size());
}

void TimecodeReader::takeControlFilterUpdate() noexcept
{
    // The audio thread does not wait for a setter: if the lock is taken, the update stays pending
    // and is tried again next block.
    const juce::SpinLock::ScopedTryLockType lock(controlLock);
    if (! lock.isLocked() || ! controlPending)
        return;

    controlFilter.retune(pendingControl);
    controlPending = false;
}

// Retuning puts the new response in its steady state at the speed last produced. Clearing it would pull
// the speed to 0 and stall the deck for tens of milliseconds at every move of the cut-off or bandwidth
// control; keeping the old state would ring as the coefficients jump.
void TimecodeReader::ControlSection::retune(const std::array<double, 5>& newCoefficients) noexcept
{
    coefficients = newCoefficients;
    const auto [b0, b1, b2, a1, a2] = coefficients;
    juce::ignoreUnused(b0);
    // The state that a constant input equal to lastOutput would settle to. A low-pass passes a
    // constant unchanged (b0 + b1 + b2 = 1 + a1 + a2), so b0 times that input plus s1 gives
    // lastOutput again.
    s2 = (b2 - a2) * lastOutput;
    s1 = (b1 - a1) * lastOutput + s2;
}

float TimecodeReader::ControlSection::process(float x) noexcept
{
    const auto [b0, b1, b2, a1, a2] = coefficients;
    const double input = static_cast<double>(x);
    const double output = b0 * input + s1;
    // Takes the old s2, so it has to come before s2 is updated.
    s1 = b1 * input - a1 * output + s2;
    s2 = b2 * input - a2 * output;
    lastOutput = output;
    return static_cast<float>(output);
}

void TimecodeReader::scrubNonFinite(float* const* channels, int numSamples)
{
    bool found = false;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite(channels[channel][i]))
            {
                // A single NaN would otherwise stay in the recursive filters and the running sums
                // and spoil every later sample.
                channels[channel][i] = 0.0f;
                found = true;
            }

    if (found)
        for (auto* filter : { &lowPassLeft, &lowPassRight, &highPassLeft, &highPassRight })
            filter->reset();
}

void TimecodeReader::decodeChunk(float* const* channels, int numSamples, int indexOffset)
{
    measurements.clearQuick();
    const float gate = decibelsToGain(thresholdDb, -120.0f);

    scrubNonFinite(channels, numSamples);
    if (useBandPass)
    {
        // Both channels pass through the same coefficients, which keeps the phase between them,
        // and with it the direction.
        lowPassLeft.processSamples(channels[0], numSamples);
        highPassLeft.processSamples(channels[0], numSamples);
        lowPassRight.processSamples(channels[1], numSamples);
        highPassRight.processSamples(channels[1], numSamples);
    }

    const float gain = decibelsToGain(inputGainDb, -100.0f);
    const int window = effectiveRmsWindow();

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = gain * channels[0][i];
        const float r = gain * channels[1][i];

        // Compared with the mean of the samples before this one, so a constant offset on the input
        // does not shift or hide the crossings.
        const bool leftAbove = l > leftStats.getMean();
        const bool rightAbove = r > rightStats.getMean();
        const bool leftRises = leftAbove && ! leftAboveMean;
        const bool rightRises = rightAbove && ! rightAboveMean;
        leftAboveMean = leftAbove;
        rightAboveMean = rightAbove;

        // Comes after the edge test and before the handlers, so handleCrossing and addEvent see
        // statistics that include this frame.
        accumulateFrame(l, r, window);

        // An edge on both channels at once is a phase jump or a glitch, not a carrier cycle.
        if (leftRises && ! rightRises)
            handleCrossing(indexOffset + i, l, r, gate);
        else
            handleSampleWithoutCrossing(indexOffset + i);

        lastLeft = l;
        lastRight = r;
    }
}

void TimecodeReader::handleSampleWithoutCrossing(int index)
{
    // After 0.1 s without a crossing, 4410 samples at 44100 Hz, the speed loses 2.5 percent, and
    // again after each further 0.1 s. Below 0.001 it becomes 0 and the decay ends.
    if (static_cast<double>(samplesSinceCrossing) >= 0.1 * sampleRate && currentSpeed != 0.0f)
    {
        currentSpeed = static_cast<float>(static_cast<double>(currentSpeed) * decayFactor);
        if (std::abs(currentSpeed) < stoppedSpeed)
            currentSpeed = 0.0f;
        samplesSinceCrossing = 0.0f;
        // The next crossing then starts the timer afresh, so the silent gap is not taken for a
        // carrier period.
        crossingArmed = false;
        addEvent(index, currentSpeed, 0.0f);
    }
    else
    {
        samplesSinceCrossing += 1.0f;
    }
}

void TimecodeReader::handleCrossing(int index, float l, float r, float gate)
{
    // Where between the previous sample and this one the left channel passed zero. A channel muted to
    // exact zero gives 0 / 0: the crossing is then placed on this sample.
    const float span = std::abs(l) + std::abs(lastLeft);
    // From -0.3 to 0.1 the crossing lies 0.3 / 0.4 = 0.75 of the way to this sample.
    const float fraction = span > 0.0f ? std::abs(lastLeft) / span : 1.0f;

    if (! crossingArmed)
    {
        // The first crossing only starts the timer, from the interpolated crossing point like any other.
        crossingArmed = true;
        // The part of the step after the crossing: 0.25 for a fraction of 0.75. Whole samples are
        // added to it until the next crossing adds its own fraction.
        samplesSinceCrossing = 1.0f - fraction;
        return;
    }

    const float leftDeviation = l - leftStats.getMean();
    const float rightDeviation = r - rightStats.getMean();
    // The RMS of the two channels at this one instant. Near the left channel's crossing it comes
    // almost wholly from the right: a deviation of 0.5 there gives about 0.354.
    const float level = std::sqrt((leftDeviation * leftDeviation + rightDeviation * rightDeviation) * 0.5f);

    if (level <= gate)
    {
        // Too quiet to time: the speed drops by a tenth, and the next crossing only restarts the
        // timer.
        currentSpeed = static_cast<float>(static_cast<double>(currentSpeed) * gatedFactor);
        addEvent(index, currentSpeed, gate);
        samplesSinceCrossing = 0.0f;
        crossingArmed = false;
        return;
    }

    // Too short a period to time (a carrier above a fifth of the rate) keeps the previous magnitude.
    const double magnitude = samplesSinceCrossing >= shortestTimedPeriod
                                 ? sampleRate / static_cast<double>(samplesSinceCrossing + fraction)
                                       / static_cast<double>(carrierFreq)
                                 : static_cast<double>(std::abs(currentSpeed)) * (carrierFreq < 0.0f ? -1.0 : 1.0);
    // At 44100 Hz a period of 44.1 samples on a -1000 Hz carrier gives a magnitude of -1. With the
    // right channel below its mean that is negated to a speed of +1.
    float speed = static_cast<float>(rightDeviation > 0.0f ? magnitude : -magnitude);
    // Holds small timing jitter around normal speed at exactly 1, so renderSpeed does not start a
    // new glide for each crossing.
    if (std::abs(speed - 1.0f) <= nominalSnap)
        speed = 1.0f;

    currentSpeed = speed;
    samplesSinceCrossing = 1.0f - fraction;
    addEvent(index, speed, gate);
}

void TimecodeReader::addEvent(int index, float speed, float gate)
{
    const float rms = leftStats.getRMS();
    // The index is kept as a float, exact for whole numbers up to 16777216, and renderSpeed turns
    // it back into an int to compare it.
    measurements.add({ static_cast<float>(index), speed, rms });

    debugQueues[(size_t) debugSpeed]->writeTo(&speed, 1);
    debugQueues[(size_t) debugLevel]->writeTo(&rms, 1);
    debugQueues[(size_t) debugGate]->writeTo(&gate, 1);
}

int TimecodeReader::effectiveRmsWindow() const noexcept
{
    // A longer window would make setWinSize allocate on the audio thread.
    return juce::jmin(getRmsWindowSamples(), preparedWindowCapacity);
}

void TimecodeReader::updateRMS(float* frame) { accumulateFrame(frame[0], frame[1], effectiveRmsWindow()); }

// The decoder reads the statistics after every sample, on the thread that adds them: nothing else reads them.
void TimecodeReader::accumulateFrame(float l, float r, int window)
{
    // A changed window takes effect here and empties both statistics, so mean and RMS build up
    // again from 0. A window below one sample leaves the previous one in use.
    for (auto* stats : { &leftStats, &rightStats })
        if (window >= 1 && stats->getWinSize() != window)
            stats->setWinSize(window);

    leftStats.accumulate(l);
    rightStats.accumulate(r);
}

void TimecodeReader::renderSpeed(float* destination, int numSamples, int indexOffset)
{
    int event = 0;
    const int numEvents = measurements.size();

    for (int j = 0; j < numSamples; ++j)
    {
        // Events come in sample order, so one cursor finds those of each sample.
        for (; event < numEvents && static_cast<int>(measurements.getReference(event).sampleIndex) <= indexOffset + j;
             ++event)
        {
            const auto& m = measurements.getReference(event);
            // An event takes effect at its own sample; one with an earlier index is passed over.
            if (static_cast<int>(m.sampleIndex) == indexOffset + j && ! sameSpeed(m.speed, rampTarget))
                startRampTowards(m.speed);
        }

        if (rampSamplesLeft <= 0)
        {
            destination[j] = rampTarget;
        }
        else if (--rampSamplesLeft == 0)
        {
            // The last step lands on the target itself, so rounding in the repeated additions
            // leaves no remainder.
            rampValue = rampTarget;
            destination[j] = rampTarget;
        }
        else
        {
            rampValue += rampStep;
            destination[j] = rampValue;
        }
    }

    // Comes after the glide and carries its state from chunk to chunk, so chunk borders leave no
    // mark on the speed.
    if (useControlFilter)
        for (int j = 0; j < numSamples; ++j)
            destination[j] = controlFilter.process(destination[j]);
}

void TimecodeReader::startRampTowards(float speed)
{
    rampTarget = speed;
    if (rampLength >= 1)
    {
        rampSamplesLeft = rampLength;
        // Starts from where the last glide stands, so a new target halfway bends the speed without
        // a jump. From 1.0 to 1.22 over 220 samples the step is 0.001.
        rampStep = (speed - rampValue) / static_cast<float>(rampLength);
    }
    else
    {
        rampValue = speed;
        rampSamplesLeft = 0;
    }
}
