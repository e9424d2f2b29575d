/*
 * Renders a stack of unison wavetable voices and adds them to the output buffer. getNextBlock
 * checks the input, then takes the voices one at a time: renderVoice cuts the block at the
 * hard-sync points, renderSegment fills the mono voiceBuffer, and mixVoiceToBuffer pans it into
 * mixBuffer. Sync jumps from the voices gather in events and go to the corrector once the voices
 * are done. Phases and filters live in the caller's state objects, while blended rows and running
 * corrections stay here between blocks.
 */
#include "modulation/oscillators/UnifiedOscillator.h"

#include "framework/util/ExactLerp.h"
#include "modulation/oscillators/BlepTable.h"
#include "modulation/oscillators/WaveMath.h"

namespace
{
// The upper 32 bits of a phase are the table index and the lower 32 the fraction. Unsigned
// overflow is harmless because row lengths are powers of two and so divide 2^32.
constexpr double fixedOne = 4294967296.0; // 2^32: one table sample in 32.32 fixed point
constexpr float syncThreshold = 1.001f;
// Keeps a correction level within the table: level 9 still has level 10 above it to blend with.
constexpr float maxCorrectionLevel = 9.0f;

bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

double wrapBelow(double x, double length)
{
    // fmod keeps the sign of x, so a negative remainder is moved up by one length: -0.25 in a row
    // of 2048 becomes 2047.75.
    x = std::fmod(x, length);
    return x < 0.0 ? x + length : x;
}

} // namespace

// The values that stay fixed for one voice during one block. It holds references to the
// parameters, the context and a cached row, so it must not outlive the getNextBlock pass that
// builds it.
struct UnifiedOscillator::VoiceSetup
{
    int index;
    const UnisonVoiceParams& params;
    const UnisonRenderContext& context;
    BlendedRow& row;
    bool hardSync;
    double increment;       // table samples per output sample, sync ratio and detune included
    int64_t fixedIncrement; // the same with drift, in fixed point
    float level;            // band-limit level of the table read
    float feedbackDepth;    // table samples per unit of feedback
    float gainScale;
    // Correction level passed on with sync events. It comes from the master increment and is the
    // same for all voices, so merging their events loses nothing.
    float eventLevel;
};

UnifiedOscillator::UnifiedOscillator()
{
    BlepTable::warmUp(); // so that no audio callback builds the shared kernels
    // At least one row has to exist, because getNextBlock picks a row with min(v, size - 1).
    blendedRows.resize(1);
    events.fill({});
}

//==============================================================================
// Set-up

void UnifiedOscillator::prepare(int maxBlockSize, int maxVoices)
{
    voiceBuffer.setSize(1, std::max(maxBlockSize, 1), false, false, true);
    mixBuffer.setSize(2, std::max(maxBlockSize, 1), false, false, true);
    // Rows are added but not taken away, so a later call with fewer voices keeps the cached ones.
    if ((int) blendedRows.size() < maxVoices)
        blendedRows.resize((size_t) maxVoices);
}

//==============================================================================
// Rendering thread

void UnifiedOscillator::setGrid(std::shared_ptr<WavetableGrid> newGrid) { grid = std::move(newGrid); }

// Blends two mip levels and two morph rows into one row and remembers the request, so that
// repeated calls with the same morph and level return at once. It relies on gridData, rowLength
// and rowsPerLevel, which getNextBlock sets first. With 4 rows, morph 0.5 and level 2.25, it mixes
// rows 1 and 2 equally, each taken a quarter of the way from level 2 to level 3.
void UnifiedOscillator::ensureBlendedRow(BlendedRow& row, float rowPosition, float level)
{
    const float lambda = std::max(level, 0.0f);
    const float rho = juce::jlimit(0.0f, 1.0f, rowPosition) * (float) (rowsPerLevel - 1);
    if (std::abs(rho - row.rowPosition) < 1.0e-6f && std::abs(lambda - row.level) < 1.0e-6f)
        return;

    const int level0 = std::min((int) lambda, WavetableGrid::numLevels - 1);
    // The neighbour above level0, held at the last level. Past the top both picks are the last
    // level, so the blend has two equal inputs.
    const int level1 = std::min((int) lambda, WavetableGrid::numLevels - 2) + 1;
    const float levelFraction = lambda - (float) level0;
    const int row0 = (int) rho;
    const int row1 = std::min(row0 + 1, rowsPerLevel - 1);
    const float rowFraction = rho - (float) row0;

    auto rowAt = [this](int l, int r) {
        return gridData + ((size_t) l * (size_t) rowsPerLevel + (size_t) r) * (size_t) rowLength;
    };
    const float* a0 = rowAt(level0, row0);
    const float* a1 = rowAt(level1, row0);
    const float* b0 = rowAt(level0, row1);
    const float* b1 = rowAt(level1, row1);
    float* out = row.samples.data();
    for (int n = 0; n < rowLength; ++n)
        out[n] = exactLerp(exactLerp(a0[n], a1[n], levelFraction), exactLerp(b0[n], b1[n], levelFraction), rowFraction);

    // The key is stored in row units, the form the check above compares. getNextBlock sets it to
    // -1 to force a rebuild, a value no clamped request can match.
    row.rowPosition = rho;
    row.level = lambda;
}

// Starts a voice at the position it would have reached had it run at its detune since the master's
// phase was 0. startPhase is kept because renderVoice returns to it at each sync. basePhase and
// masterPhase are read from the caller's state and left as they are.
void UnifiedOscillator::coldInitVoice(int v, const UnisonVoiceParams& params, UnisonOscillatorState& s,
                                      const UnisonRenderContext& context, bool hardSync)
{
    const double n = rowLength;
    const double spread = 1.0 - (double) context.coherence;
    // A phase of exactly 0 selects a built-in spread: 0.267 cycles for voice 0, 0.404 for voice 1,
    // 0.541 for voice 2. Otherwise 90 degrees gives 0.25. Full coherence scales either to 0, so
    // the voices start together.
    const double cycles = params.phaseDegrees == 0.0f ? 0.267 + 0.137 * v : (double) params.phaseDegrees / 360.0;
    s.startPhase = cycles * spread;

    const double position = wrapBelow(s.basePhase * n + (double) params.detune * context.masterPhase + s.startPhase * n,
                                      n);
    s.phase = (uint64_t) (position * fixedOne);
    s.detuneAccumulator = 0.0;
    s.lastOutput = s.feedbackFilter = 0.0f;
    s.longKernel = false;
    s.fadePosition = 1.0f;
    // Voice 0 gets no drift and stays at the exact pitch as the stack's reference.
    s.drift = v != 0 ? (random.nextFloat() - 0.5f) * 1.0e-4f : 0.0f;

    if (hardSync)
    {
        const float level = juce::jlimit(0.0f, maxCorrectionLevel,
                                         context.overtoneLevel
                                             - WaveMath::log2Approx(std::max(context.incrementFloat, 1.0e-6f)) - 3.25f
                                             + context.levelOffset);
        const auto& kernel = BlepTable::get().getLevel((int) level);
        const float kernelLength = kernel.step != nullptr ? (float) kernel.length : 400.0f;
        // The length of one synced cycle in output samples: a row of 2048 with ratio 2, increment
        // 20 and detune 1 gives 51.2. An 89-sample kernel covers 1.74 such cycles, which passes
        // the 1.5 limit and turns step correction off for the voice. The choice is made at a cold
        // start and holds until the next one.
        const float period = (float) n / (std::max(context.syncRatio, 1.0f) * context.incrementFloat * params.detune);
        s.longKernel = kernelLength / period >= 1.5f;
    }
}

// Writes samples start to end - 1 of one voice and leaves s.phase at the position for sample end.
// renderVoice depends on that to work out where the old phase stood at a sync.
void UnifiedOscillator::renderSegment(const VoiceSetup& voice, UnisonOscillatorState& s, int start, int end)
{
    const auto& context = voice.context;
    float* out = voiceBuffer.getWritePointer(0);
    const float* row = voice.row.samples.data();
    const float driveGain = context.feedbackDrive != 0.0f ? 1.0f + 0.5f * context.feedbackDrive : 1.0f;
    const bool smoothFeedback = context.feedbackSmoothing < 1.0f;
    const bool phaseMod = context.phaseModBuffer != nullptr && context.phaseModAmount != 0.0f;
    const double maxOffset = rowLength;

    // This runs even when the segment is empty, so addSyncEvent finds a current row when a sync
    // falls on the first sample.
    if (context.morphBuffer == nullptr)
        ensureBlendedRow(voice.row, context.morph, voice.level);

    // The common case, a plain table read: no per-sample morph, feedback, phase modulation or gain buffer.
    const bool perSampleGain = voice.index != 0 && context.gainBuffer != nullptr;
    // This path must give the same result as the general loop below whenever its conditions hold.
    // The soft clip can be left out because it applies only with feedback.
    if (context.morphBuffer == nullptr && voice.feedbackDepth == 0.0f && ! phaseMod && ! perSampleGain)
    {
        const float gain = voice.params.gain * voice.gainScale;
        const auto increment = (uint64_t) voice.fixedIncrement;
        uint64_t phase = s.phase;
        float y = s.lastOutput;
        for (int i = start; i < end; ++i)
        {
            if (smoothFeedback) // keeps the feedback state in step for when feedback is turned on
                s.feedbackFilter += context.feedbackSmoothing * (y * driveGain - s.feedbackFilter);
            y = WaveMath::readRow(row, (uint32_t) (phase >> 32), mask,
                                  (float) (uint32_t) phase * (1.0f / 4294967296.0f));
            out[i] = y * gain;
            phase += increment;
        }
        s.phase = phase;
        s.lastOutput = y;
        return;
    }

    for (int i = start; i < end; ++i)
    {
        // A change of morph rebuilds the whole row, so a moving buffer costs rowLength blends per
        // sample, while a steady one costs just the comparison.
        if (context.morphBuffer != nullptr)
            ensureBlendedRow(voice.row, context.morphBuffer[i], voice.level);

        float feedback = s.lastOutput * driveGain;
        if (smoothFeedback)
            feedback = (s.feedbackFilter += context.feedbackSmoothing * (feedback - s.feedbackFilter));

        double offset = (double) (voice.feedbackDepth * feedback);
        if (phaseMod)
            offset += (double) (context.phaseModAmount * context.phaseModBuffer[i]);
        // The limit of one row either way also keeps the product with 2^32 inside the range of
        // int64_t.
        offset = std::isfinite(offset) ? juce::jlimit(-maxOffset, maxOffset, offset)
                                       : 0.0; // a bad input must not poison the phase

        // Converting through int64_t lets a negative offset wrap correctly: phase 1.0 with offset
        // -1.5 in a row of 2048 reads index 2047 at fraction 0.5.
        const uint64_t readPosition = s.phase + (uint64_t) (int64_t) (offset * fixedOne);
        const auto index = (uint32_t) (readPosition >> 32) & mask;
        const float fraction = (float) (uint32_t) readPosition * (1.0f / 4294967296.0f);
        float y = WaveMath::readRow(row, index, mask, fraction);
        if (voice.feedbackDepth != 0.0f)
        {
            // The curve is close to y for small values, then bends over and falls: 1 becomes 0.757
            // and 3 becomes 0.571.
            const float y2 = y * y;
            y = y * (y2 + 27.0f) / (y2 * y2 + 9.0f * y2 + 27.0f); // soft clip keeps the feedback loop bounded
        }
        // Stored before the gains, so a voice's level does not alter how strongly it modulates
        // itself.
        s.lastOutput = y;

        const float extraGain = voice.index != 0 && context.gainBuffer != nullptr ? context.gainBuffer[i] : 1.0f;
        out[i] = y * voice.params.gain * extraGain * voice.gainScale;
        s.phase += (uint64_t) voice.fixedIncrement;
    }
}

// Splits the block wherever the master phase completes a row. With a row of 2048, master 2000 and
// increment 10, the wrap comes at 4.8: samples 0 to 4 play the old phase and sample 5 the reset
// phase advanced by 0.2 samples. The master then stands at 2, which is the same 0.2 samples.
void UnifiedOscillator::renderVoice(const VoiceSetup& voice, UnisonOscillatorState& s, int n)
{
    const auto& context = voice.context;
    const double length = rowLength;
    double master = s.masterPhase;
    int start = 0;

    while (start < n)
    {
        // The master wraps at time start + d; samples before it play the old phase, the first sample at
        // or after it plays the reset phase advanced by the time since the wrap.
        bool sync = false;
        double syncTime = 0.0; // may lie just before the block when the last block ended past a wrap
        int end = n;
        if (voice.hardSync && context.increment > 0.0)
        {
            const double d = (length - master) / context.increment;
            const double time = start + d;
            // A wrap after the last sample affects no sample of this block and is left to the
            // next. With n = 128, a wrap at 127.4 shows up there as time -0.6.
            if (time <= n - 1)
            {
                sync = true;
                syncTime = time;
                end = std::max((int) std::ceil(time), start);
            }
        }

        renderSegment(voice, s, start, end);
        master += context.increment * (end - start);

        if (! sync)
        {
            // With hard sync the master stays unwrapped, since being past the row's end is how the
            // next block learns of a postponed sync.
            if (! voice.hardSync)
                master = wrapBelow(master, length);
            start = end;
            continue;
        }

        // At the sync the master has just passed the wrap; rounding may leave it a hair short, which must
        // not wrap it back to just below the wrap point (that sync would repeat without end).
        master = master - length < 0.0 ? 0.0 : wrapBelow(master - length, length);
        const double sinceSync = end - syncTime;
        // The segment has advanced the phase to sample end, so stepping back by the time since the
        // sync gives the old position at the wrap itself.
        const double oldPosition = (double) s.phase / fixedOne - sinceSync * voice.increment;
        // Carries the detune across resets, which would otherwise return the voice to one fixed
        // phase. In a row of 2048, detune 1.01 moves the reset point by 20.48 table samples per
        // sync.
        s.detuneAccumulator = wrapBelow(s.detuneAccumulator + ((double) voice.params.detune - 1.0) * length, length);
        const double newPosition = wrapBelow(s.startPhase * length + s.detuneAccumulator, length);
        if (context.stepCorrection && ! s.longKernel)
            addSyncEvent(voice, syncTime, oldPosition, newPosition, std::min(end, n - 1));

        s.phase = (uint64_t) (wrapBelow(newPosition + sinceSync * voice.increment, length) * fixedOne);
        // The first sample after the reset takes no direct feedback from the old cycle; the
        // smoothed feedback state carries on.
        s.lastOutput = 0.0f;
        start = end;
    }

    s.masterPhase = master;
}

// Measures one voice's jump and change of slope at a sync and adds them, panned, to the event for
// that time. Voices that sync together share one event, so the corrector needs one slot for them
// rather than one per voice.
void UnifiedOscillator::addSyncEvent(const VoiceSetup& voice, double time, double oldPosition, double newPosition,
                                     int sample)
{
    // The jump and slope change are read from the table at the exact sync time on both sides, so they do
    // not depend on neighbouring samples, other voices or where the block ends.
    const float* row = voice.row.samples.data();
    const auto valueAt = [this, row](double position) {
        position = wrapBelow(position, rowLength);
        const auto index = (uint32_t) position;
        return WaveMath::readRow(row, index, mask, (float) (position - index));
    };
    const auto slopeAt = [&](double position) {
        // The difference across one table sample is a slope per table sample; the increment turns
        // it into a slope per output sample, the unit the corrector expects.
        return (valueAt(position + 0.5) - valueAt(position - 0.5)) * (float) voice.increment;
    };

    const auto& context = voice.context;
    const float extraGain = voice.index != 0 && context.gainBuffer != nullptr ? context.gainBuffer[sample] : 1.0f;
    // These gains have to match those in renderSegment and mixVoiceToBuffer, or the correction
    // would not be the size of the jump heard in the mix.
    const float gain = voice.params.gain * extraGain * voice.gainScale;
    const float amount = context.panBuffer != nullptr ? context.panBuffer[sample] : context.panAmount;
    const float leftGain = (1.0f - voice.params.pan * amount) * 0.5f;
    const float channelGain[2] { gain * leftGain, gain * (1.0f - leftGain) };
    const float step = valueAt(oldPosition) - valueAt(newPosition);
    const float slopeChange = slopeAt(oldPosition) - slopeAt(newPosition);

    SyncEvent* event = nullptr;
    // The tolerance is the one SyncCorrector::add uses when it merges requests.
    for (int e = 0; e < numEvents && event == nullptr; ++e)
        if (std::abs(events[(size_t) e].time - time) < 0.001)
            event = &events[(size_t) e];
    if (event == nullptr)
    {
        // With the list full, a sync at a new time goes uncorrected, while voices syncing at a
        // listed time can still add to it.
        if (numEvents == maxSyncEvents)
            return;
        event = &events[(size_t) numEvents++];
        *event = { time, voice.eventLevel, (float) voice.increment, {}, {} };
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        event->step[ch] += step * channelGain[ch];
        event->slopeChange[ch] += slopeChange * channelGain[ch];
    }
}

void UnifiedOscillator::mixVoiceToBuffer(const UnisonVoiceParams& params, const UnisonRenderContext& context, int n)
{
    const float* voice = voiceBuffer.getReadPointer(0);
    float* left = mixBuffer.getWritePointer(0);
    float* right = mixBuffer.getWritePointer(1);
    if (context.panBuffer == nullptr)
    {
        // The two gains add up to 1: a pan product of 0 gives 0.5 on both sides, and 1 gives 0
        // left and 1 right.
        const float leftGain = (1.0f - params.pan * context.panAmount) * 0.5f;
        juce::FloatVectorOperations::addWithMultiply(left, voice, leftGain, n);
        juce::FloatVectorOperations::addWithMultiply(right, voice, 1.0f - leftGain, n);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const float leftGain = (1.0f - params.pan * context.panBuffer[i]) * 0.5f;
        left[i] += voice[i] * leftGain;
        right[i] += voice[i] * (1.0f - leftGain);
    }
}

void UnifiedOscillator::getNextBlock(juce::AudioBuffer<float>& buffer, const UnisonRenderContext& context)
{
    const int n = buffer.getNumSamples();
    // On a bad input the buffer is left as it was, since output is added rather than written. The
    // index mask needs a power-of-two row, and a row longer than maxRowLength would overrun the
    // blended rows.
    if (grid == nullptr || ! grid->ready || grid->data == nullptr || buffer.getNumChannels() < 1 || n < 1
        || ! isPowerOfTwo(grid->samples) || grid->samples > maxRowLength || context.voices == nullptr
        || context.states == nullptr || ! std::isfinite(context.increment) || context.increment < 0.0)
        return;

    // Cached rows are keyed by morph and level alone, so a change of grid has to be detected here,
    // before the members below take the new values.
    if (grid->data.get() != gridData || grid->samples != rowLength || grid->rows != rowsPerLevel)
        for (auto& row : blendedRows)
            row.rowPosition = row.level = -1.0f;
    rowLength = grid->samples;
    mask = (uint32_t) rowLength - 1;
    rowsPerLevel = grid->rows;
    gridData = grid->data.get();
    numEvents = 0;
    if (voiceBuffer.getNumSamples() < n)
        prepare(n, (int) blendedRows.size()); // only when the owner never prepared this size
    mixBuffer.clear(0, n);

    const bool hardSync = context.syncRatio > syncThreshold;
    const float ratio = hardSync ? context.syncRatio : 1.0f;
    const int voiceCount = std::max(context.voiceCount, 1);
    // Dividing by the square root keeps the loudness roughly even, as voices out of phase add in
    // power: 4 voices get 0.25 each, 16 get 0.125.
    const float gainScale = 0.5f / std::sqrt((float) voiceCount);
    const float feedbackDepth = (float) rowLength / 1200.0f * context.feedbackAmount;
    // This falls as the pitch rises, whereas the table level of a voice rises with it. Overtone
    // level 10, increment 8 and offset 0 give about 3.75, between kernel levels 3 and 4.
    const float eventLevel = juce::jlimit(0.0f, maxCorrectionLevel,
                                          context.overtoneLevel
                                              - WaveMath::log2Approx(std::max((float) context.increment, 1.0e-6f))
                                              - 3.25f + context.levelOffset);

    for (int v = 0; v < voiceCount; ++v)
    {
        const auto& params = context.voices[v];
        auto& s = context.states[v];
        // A restart value of exactly 0 starts the whole stack afresh, while the marker phase does
        // so for a single voice.
        if (context.restart == 0.0 || s.phase == UnisonOscillatorState::coldStartPhase)
            coldInitVoice(v, params, s, context, hardSync);

        // A random walk in small steps, bounded in proportion to driftAmount; an amount of 0
        // brings the drift back to 0.
        if (v != 0)
            s.drift = juce::jlimit(-0.001f * context.driftAmount, 0.001f * context.driftAmount,
                                   s.drift + (random.nextFloat() - 0.5f) * 1.0e-4f * context.driftAmount);

        const double increment = context.increment * (double) params.detune * (double) ratio;
        double fixedIncrement = increment * fixedOne;
        // Drift is in radians per sample. In a row of 2048, a drift of 0.001 adds about 0.33 table
        // samples to the increment.
        if (v != 0 && context.driftAmount > 0.0f)
            fixedIncrement += (double) s.drift * rowLength / juce::MathConstants<double>::twoPi * fixedOne;

        // Voices beyond the number of rows share the last one, which works because voices are
        // rendered in turn and each asks for its own blend. The table level is log2 of the
        // increment, so a step of 4 table samples gives level 2 before the offsets, and steps
        // below 1 count as 1.
        const VoiceSetup voice { v,
                                 params,
                                 context,
                                 blendedRows[(size_t) std::min(v, (int) blendedRows.size() - 1)],
                                 hardSync,
                                 increment,
                                 (int64_t) fixedIncrement,
                                 WaveMath::log2Approx(std::max((float) increment, 1.0f)) + context.levelOffset
                                     + context.overtoneLevel,
                                 feedbackDepth,
                                 gainScale,
                                 eventLevel };
        // The voice has to be mixed before the next one is rendered, as they all write to the same
        // voiceBuffer.
        renderVoice(voice, s, n);
        mixVoiceToBuffer(params, context, n);
    }

    // Event times count from the start of this block, so they are added before process() moves the
    // slots on by n samples.
    for (int e = 0; e < numEvents; ++e)
        corrector.add(events[(size_t) e].time, events[(size_t) e].level, events[(size_t) e].step,
                      events[(size_t) e].slopeChange);
    // Kernels outlast the block they began in, so they play on to their end after sync is switched
    // off.
    if (hardSync || corrector.getNumActive() > 0)
        corrector.process(mixBuffer.getWritePointer(0), mixBuffer.getWritePointer(1), n);

    if (buffer.getNumChannels() > 1)
    {
        buffer.addFrom(0, 0, mixBuffer, 0, 0, n);
        buffer.addFrom(1, 0, mixBuffer, 1, 0, n);
    }
    else
    {
        // The pan gains sum to 1, so adding both sides gives a single-channel buffer each voice at
        // full level wherever it is panned.
        buffer.addFrom(0, 0, mixBuffer, 0, 0, n);
        buffer.addFrom(0, 0, mixBuffer, 1, 0, n);
    }
}
