/*
 * Runs the glitch in blocks: each piece of input is recorded, the step under the write position is
 * judged, and the chosen slice is rendered into workBuffer, filtered, shaped and added to the dry
 * signal. The stages share the write position, the slice bounds, the read position and the speed,
 * which carry a repeat from one block to the next. The sequencer's current step tells whether a
 * repeat is running: a roll that fires sets it, and the last pass sets it to -1. Positions count
 * within ringLength even while no ring of that length has arrived, so timing continues and only
 * the sound is missing.
 */
#include "effects/glitch/GlitchProcessor.h"

#include "framework/util/ExactLerp.h"

#include <cmath>

namespace
{
constexpr float fullFadeDb = -100.0f;
constexpr float speedLimit = 4.0f;

// The gain of a repeat after `count` completed ones: "Decay" dB less per repeat, silent from -100 dB.
float decayGainFor(float decayDb, int count) noexcept
{
    if (count == 0)
        return 1.0f;
    // At 3 dB per repeat the sixteenth pass, with 15 completed, plays at -45 dB, a gain of about
    // 0.0056.
    const float db = -decayDb * (float) count;
    return db <= fullFadeDb ? 0.0f : std::pow(10.0f, db / 20.0f);
}

// The distance of two places on a circle of the given length.
double ringDistance(double a, double b, double length) noexcept
{
    const double d = std::abs(a - b);
    // The shorter way round counts: 10 and 990 on a circle of 1000 are 20 apart. The inner abs
    // covers a position that has just run past the end and is not wrapped yet: 1001 against 0
    // gives 1.
    return length > 0.0 ? juce::jmin(d, std::abs(length - d)) : d;
}
} // namespace

//==== Preparation (preparing thread) =================================================================
void GlitchProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    // At least one sample, because processBlock_internal advances by this capacity and returns at
    // once when it is zero.
    const int block = juce::jmax(1, maximumBlockSize);
    setPlayConfigDetails(2, 2, sampleRate, block);
    if (workBuffer.getNumSamples() != block)
        workBuffer.setSize(2, block);
    workBuffer.clear();
    // Reserved here so that the audio thread need not grow it.
    filterMidi.ensureSize(256);

    filter.setLoadDefaultPreset(false);
    filter.prepareToPlay(sampleRate, block);
    envelope.setSampleRate((int) sampleRate);
    dryNode.prepare();
    wetNode.prepare();

    // The ring for the measure as it stands now, so that the first block finds it.
    const int wanted = 2 * measureLength(sampleRate);
    // Stored before publishing: the timer publishes whatever length is requested, and with an
    // older request still standing it could replace the new ring.
    requestedRingLength.store(wanted);
    publishRing(wanted);
}

//==== Audio thread ===================================================================================
GlitchProcessor::Ring* GlitchProcessor::takeRing(int wantedLength)
{
    // A ring of another length is refused, because positions are counted modulo wantedLength and
    // could index past a shorter buffer. The request is repeated in each block until the right
    // ring arrives.
    auto* ring = rings.acquire(0);
    const bool ready = ring != nullptr && ring->buffer.getNumSamples() == wantedLength;
    if (! ready)
        requestedRingLength.store(wantedLength);
    ringReady.store(ready, std::memory_order_relaxed);
    return ready ? ring : nullptr;
}

void GlitchProcessor::record(const juce::AudioBuffer<float>& block, Ring* ring, int n)
{
    const int length = ringLength.load(std::memory_order_relaxed);
    const auto position = getSharedPlayHead().getPosition();
    const bool playing = position.hasValue() && position->getIsPlaying();
    if (! playing)
    {
        // The ring's sixteenths count from the moment the transport starts.
        writePosition = 0;
        return;
    }
    if (ring != nullptr)
    {
        const int channels = juce::jmin(2, block.getNumChannels());
        for (int c = 0; c < channels; ++c)
        {
            float* destination = ring->buffer.getWritePointer(c);
            const float* source = block.getReadPointer(c);
            // In pieces up to the ring's end: a block may be longer than a very short ring.
            for (int done = 0, at = writePosition; done < n;)
            {
                // With a ring of 1000, a write position of 900 and 300 samples, this copies 100 to
                // the end and then 200 from the start.
                const int piece = juce::jmin(n - done, length - at);
                std::copy(source + done, source + done + piece, destination + at);
                done += piece;
                at = (at + piece) % length;
            }
        }
    }
    // Advances without a ring too, so the steps keep time while one is being built. The 64-bit sum
    // cannot overflow before the modulo.
    writePosition = (int) (((juce::int64) writePosition + n) % length);
}

// Runs once per piece, after record has moved the write position, so a step is judged where the
// piece ends and its repeat starts with that piece's first output sample.
void GlitchProcessor::checkBoundaryTrigger()
{
    const float m = measure.load(std::memory_order_relaxed);
    const int ring = ringLength.load(std::memory_order_relaxed);
    if (ring <= 0)
        return;
    const int stepLength = (int) (m / 16.0f);
    // A measure of 88200 gives steps of 5512 samples, so position 11100 is step 2. The division
    // leaves a remainder, and the modulo folds the last few samples, which would count as step 16,
    // back to 0.
    const int step = stepLength > 0 ? (writePosition / stepLength) % ProbabilitySequencer::numSteps : 0;
    if (step == lastStep)
        return;
    lastStep = step;

    if (! sequencer.rollStep(step))
    {
        // A repeat in progress goes on under the release.
        envelope.stopPlaying(true);
        return;
    }

    envelope.startPlaying(true);
    const float reverse = getMidiParam(reverseChanceIndex)->getParamValueProp();
    // The sign is the direction of reading. targetSpeed keeps the direction chosen here, while
    // renderRepeats moves speed gradually.
    speed = targetSpeed = chance.nextFloat() <= reverse ? -1.0f : 1.0f;
    const float pitched = getMidiParam(pitchChanceIndex)->getParamValueProp();
    // 12 semitones give speed 2, -12 give 0.5.
    if (chance.nextFloat() < pitched)
        // Always positive: a pitched repeat plays forwards whatever the reverse decision said.
        speed = targetSpeed = std::pow(2.0f, getMidiParam(pitchShiftIndex)->getParamValue() / 12.0f);

    const int passLength = (int) (getMidiParam(lengthIndex)->getParamValue() * m);
    int start = (int) (m * (float) step / 16.0f) % ring;
    // The slice grows with the speed so that a pass lasts equally long at any pitch. In a measure
    // of 88200 with "Length" 0.25, a pass is 22050 samples; step 4 at speed 2 starts at 22050 and
    // ends at 66150.
    int end = (int) (((juce::int64) start + (juce::int64)(std::abs(speed) * (float) passLength)) % ring);

    // The slice is taken from the half of the ring that is not being written: the same sixteenth of the
    // previous measure.
    const bool beingWritten = end > start ? (writePosition > start && writePosition < end)
                                          : (end < start && (writePosition > start || writePosition < end));
    // With the write position at 22060 that slice is being overwritten, so it moves on by one
    // measure to 110250 and 154350 in the ring of 176400.
    if (beingWritten)
    {
        const int shift = (int) m;
        start = (int) (((juce::int64) start + shift) % ring);
        end = (int) (((juce::int64) end + shift) % ring);
    }
    repeatStart.store(start, std::memory_order_relaxed);
    repeatEnd.store(end, std::memory_order_relaxed);
    repeatCount.store(0, std::memory_order_relaxed);
    // A backward pass begins at the slice's end and runs down to its start.
    readPosition.store(speed > 0.0f ? (double) start : (double) end, std::memory_order_relaxed);
}

// Continues the repeat from the stored position and writes the new state back at the end. "Length"
// is read again for each block, but the slice's end changes only when a pass completes.
void GlitchProcessor::renderRepeats(Ring* ring, int n)
{
    const int length = ringLength.load(std::memory_order_relaxed);
    if (length <= 0 || n <= 0)
        return;
    const double ringSize = (double) length;
    const float m = measure.load(std::memory_order_relaxed);
    const int passLength = (int) (getMidiParam(lengthIndex)->getParamValue() * m);
    const int repeats = (int) getMidiParam(repeatsIndex)->getParamValue();
    const float decayDb = getMidiParam(decayIndex)->getParamValue();
    const float ramp = juce::jlimit(0.0f, 1.0f, getMidiParam(pitchRampIndex)->getParamValueProp());

    int start = repeatStart.load(std::memory_order_relaxed), end = repeatEnd.load(std::memory_order_relaxed);
    int count = repeatCount.load(std::memory_order_relaxed);
    double position = readPosition.load(std::memory_order_relaxed);
    const int span = end - start < 0 ? end - start + length : end - start;
    // A tenth of the slice, at most 20 ms: a span of 11400 samples at 44100 Hz fades over 882, not
    // 1140.
    const double fadeLength = juce::jmin((double) span / 10.0, getInternalSampleRate() / 50.0);

    const float s0 = speed;
    int gainCount = count;
    float decayGain = decayGainFor(decayDb, count);
    float lastSpeed = s0;
    bool moved = false;
    float* out[2] = { workBuffer.getWritePointer(0), workBuffer.getWritePointer(1) };
    // Null pointers stand for a ring that has not arrived; the loop still moves the position and
    // counts passes.
    const float* in[2] = { ring != nullptr ? ring->buffer.getReadPointer(0) : nullptr,
                           ring != nullptr ? ring->buffer.getReadPointer(1) : nullptr };

    for (int i = 0; i < n; ++i)
    {
        if (sequencer.getCurrentStep() < 0)
            break; // the rest of the block stays silent
        const float direction = targetSpeed < 0.0f ? -1.0f : 1.0f;
        if (count != gainCount)
        {
            gainCount = count;
            decayGain = decayGainFor(decayDb, count);
        }

        // Glides slightly towards normal speed in the current direction. From 2 with a ramp of 0.5
        // the block ends near 1.99; a ramp of 0 holds the speed.
        float s = s0 + 0.02f * ramp * (direction - s0) * (float) i / (float) n;
        s = juce::jlimit(-speedLimit, speedLimit, s);
        position += (double) s;
        lastSpeed = s;
        moved = true;

        const double d = juce::jmin(ringDistance(position, (double) start, ringSize),
                                    ringDistance(position, (double) end, ringSize));
        // The fade is linear in decibels: -100 dB at the edge, -50 dB halfway and full level at
        // fadeLength. A fade length of zero never passes the comparison, so it is not divided by.
        const float fadeGain = d < fadeLength ? std::pow(10.0f, fullFadeDb * (float) (1.0 - d / fadeLength) / 20.0f)
                                              : 1.0f;

        // The test is a window one sample step wide, not a plain comparison, because a wrapped
        // slice has its end below its start: running from 170000 to 5000, the first position is
        // already above the end. It must come before the wrap below, since a backward pass
        // starting at 0 is recognised by a position under zero.
        const bool passEnded = s >= 0.0f ? (position >= (double) end && position <= (double) end + (double) s)
                                         : (position < (double) start && position >= (double) start + (double) s);
        if (passEnded)
        {
            ++count;
            const float next = juce::jlimit(-speedLimit, speedLimit, s0 + ramp * (direction - s0));
            lastSpeed = next;
            end = (int) (((juce::int64) start + length + (juce::int64)(std::abs(next) * (float) passLength)) % length);
            position = targetSpeed > 0.0f ? (double) start : (double) end;
            if (count >= repeats)
            {
                // Marks the repeat as finished for later blocks as well; the next turn of the loop
                // breaks, and the rest of the cleared buffer stays silent.
                sequencer.setCurrentStep(-1);
                continue;
            }
        }

        if (position >= ringSize)
            position -= ringSize;
        else if (position < 0.0)
            position += ringSize;
        // Written as a negation so that a NaN, which fails both comparisons, is caught as well;
        // the index taken below is then always inside the ring.
        if (! (position >= 0.0 && position < ringSize))
            position = 0.0; // a speed the ring never saw (a length change in the same block)

        if (in[0] == nullptr)
            continue; // the ring for this measure is not in yet: the repeat reads silence

        const int p = (int) position;
        const float f = (float) (position - (double) p);
        // At the ring's last sample there is no right-hand neighbour, so the sample is
        // interpolated with itself.
        const int q = p + 1 < length ? p + 1 : p;
        const float gain = fadeGain * decayGain;
        for (int c = 0; c < 2; ++c)
            out[c][i] = gain * exactLerp(in[c][p], in[c][q], f);
    }

    // Without a rendered sample the speed chosen at the trigger stays as it is.
    if (moved)
        speed = lastSpeed;
    repeatEnd.store(end, std::memory_order_relaxed);
    repeatCount.store(count, std::memory_order_relaxed);
    readPosition.store(position, std::memory_order_relaxed);
}

void GlitchProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int total = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    const int capacity = workBuffer.getNumSamples();
    if (channels <= 0 || capacity <= 0)
        return;

    // The pipeline hands over at most the prepared block; a longer direct call runs in pieces.
    for (int offset = 0; offset < total; offset += capacity)
    {
        const int n = juce::jmin(capacity, total - offset);

        const int m = measureLength(getInternalSampleRate());
        const int wanted = 2 * m;
        measure.store((float) m, std::memory_order_relaxed);
        if (wanted != ringLength.load(std::memory_order_relaxed))
        {
            // A new measure length erases the recording: positions are carried into the new ring's range.
            ringLength.store(wanted, std::memory_order_relaxed);
            writePosition %= wanted;
            repeatStart.store(repeatStart.load() % wanted);
            repeatEnd.store(repeatEnd.load() % wanted);
            readPosition.store(std::fmod(readPosition.load(), (double) wanted));
        }
        // Taken after the positions were folded into the new length, so a ring returned here fits
        // every index the stages use.
        auto* ring = takeRing(wanted);

        juce::AudioBuffer<float> host(buffer.getArrayOfWritePointers(), channels, offset, n);
        juce::AudioBuffer<float> work(workBuffer.getArrayOfWritePointers(), 2, n);
        // Cleared sample by sample, not flagged clear: the repeats are written through raw pointers.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::clear(work.getWritePointer(c), n);

        // Recording comes first, before dryNode works on the host's samples in place, so the ring
        // holds the input without the "Dry" level.
        record(host, ring, n);
        checkBoundaryTrigger();
        renderRepeats(ring, n);

        filterMidi.clear();
        filter.processBlock(work, filterMidi);
        dryNode.processAudio(host);
        envelope.applyToBlock(work);
        wetNode.processAudio(work);

        // A mono host receives only the first channel of the repeats.
        for (int c = 0; c < juce::jmin(2, channels); ++c)
            buffer.addFrom(c, offset, work, c, 0, n);
    }
}
