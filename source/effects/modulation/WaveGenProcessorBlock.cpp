/*
 * Turns the rate parameter into a phase increment and renders the LFO's block from it. A master
 * phase runs at the LFO's rate, and a second phase runs faster by the Tear ratio and restarts
 * whenever the master completes a turn; the output is the wave read at one of them, shifted by the
 * phase offset and scaled by the amplitude. buildWaveform sets the smoother targets first, then
 * picks one of several loops by what is still moving. Each jump found on the way is pushed as a
 * correction and applied after the loop, and finally a thinned copy goes to the output queue.
 */
#include "effects/modulation/WaveGenProcessor.h"

#include "framework/util/FloatComparison.h"
#include "modulation/oscillators/WaveMath.h"

#include <cmath>
#include <type_traits>

// The LFO's rate and block: audio thread, apart from the rate queries that the message thread makes too.
namespace
{
constexpr float twoPi = WaveMath::twoPi;
constexpr float pi = WaveMath::pi;
constexpr double twoPiD = juce::MathConstants<double>::twoPi;
// Tear moves in whole semitones, and its first step already gives a ratio of 1.059, so in practice
// only 0 falls below this.
constexpr float syncThreshold = 1.001f;
constexpr double shortestMeasures = 1.0 / 256.0;

// Into 0 .. 2 pi; the sums of the block (an offset within half a turn of a phase within a turn) need one
// correction at most, anything else a division.
float wrapFarPhase(float x) noexcept
{
    // fmod keeps the sign of its argument, hence the second correction: -15 becomes -8.72, then
    // -2.43, and finally 3.85.
    x = std::fmod(x + twoPi, twoPi);
    return x < 0.0f ? x + twoPi : x;
}

// The first three cases avoid fmod for everything within two turns above 0 or one below. A phase
// of 6.0 with an offset of pi gives 9.14 and comes back as 2.86. A NaN fails every comparison and
// passes through wrapFarPhase as NaN.
forcedinline float wrapPhase(float x) noexcept
{
    if (x >= 0.0f && x < twoPi)
        return x;
    if (x < 0.0f && x >= -twoPi)
        return x + twoPi;
    if (x >= twoPi && x < 2.0f * twoPi)
        return x - twoPi;
    return wrapFarPhase(x);
}
} // namespace

//==== Rate ===========================================================================================
WaveGenProcessor::RateUnits WaveGenProcessor::currentRateUnits() const
{
    // The units text is what selects the rate mode, so these spellings must match those given to
    // setUnits.
    const auto* pvo = getMidiParam(freqIndex)->getParam();
    if (pvo == nullptr)
        return RateUnits::other;
    const auto& units = pvo->getUnits();
    if (units == "meas")
        return RateUnits::measures;
    if (units == "Hz")
        return RateUnits::hertz;
    if (units == "semis")
        return RateUnits::semitones;
    return RateUnits::other;
}

double WaveGenProcessor::frequencyFromParameter(RateUnits units)
{
    auto& freq = *getMidiParam(freqIndex);
    const double v = (double) freq.getParamValue();

    const auto position = getSharedPlayHead().getPosition();
    const auto bpm = position.hasValue() ? position->getBpm() : juce::Optional<double>();
    // Without a usable host tempo the rate is worked out at 120 bpm.
    const double tempo = bpm.hasValue() && *bpm != 0.0 && std::isfinite(*bpm) ? *bpm : 120.0;
    const int beats = getSharedPlayHead().getBeatsPerMeasure();
    // Dividing the tempo by this gives measures per second: 120 bpm with four beats is 120 / 240 =
    // 0.5, so a cycle of one measure runs at 0.5 Hz. A beat count of 0 is taken as four.
    const double beatsTimesSixty = beats != 0 ? 60.0 * (double) beats : 240.0;

    switch (units)
    {
        case RateUnits::measures:
            if (std::isnan(v))
                return v;
            return v < shortestMeasures ? shortestMeasures : tempo / beatsTimesSixty / v;
        case RateUnits::hertz: return v;
        case RateUnits::semitones:
        {
            // Converting a non-finite value to int is undefined, so it is turned into the NaN that
            // callers check for.
            if (! std::isfinite(v))
                return std::nan("");
            const auto& range = freq.getCurrentRange();
            // A range that starts at or below 0 and ends by 24 is read as an offset from note 60,
            // any other as a note number. An offset of -12 is note 48, about 130.8 Hz. The cast
            // drops fractions, so the rate moves in whole semitones.
            const int note = range.start <= 0.0f && range.end <= 24.0f ? (int) (v + 60.0) : (int) v;
            return juce::MidiMessage::getMidiNoteInHertz(note, 440.0);
        }
        case RateUnits::other: break;
    }
    // Unknown units run at two cycles a measure, 1 Hz at 120 bpm with four beats, until the
    // message thread has reset them.
    return 2.0 * tempo / beatsTimesSixty;
}

float WaveGenProcessor::effectiveSampleRate() const noexcept
{
    const auto sr = getSampleRate();
    // Stands in while no rate is set, so that the division in incrementFor never meets 0.
    return sr > 0.0 ? (float) sr : 44100.0f;
}

float WaveGenProcessor::incrementFor(double frequency) const noexcept
{
    // Radians per sample: 1 Hz at 48 kHz is about 0.000131. The limits keep the result above 0,
    // which the divisions by the increment in buildWaveform need. A NaN would pass through jlimit,
    // so callers test for it first.
    return (float) (juce::jlimit(0.001, 20000.0, frequency) / (double) effectiveSampleRate()
                    * juce::MathConstants<double>::twoPi);
}

void WaveGenProcessor::calculateAngleDelta()
{
    if (getSharedData().getDeviceSampleRate() <= 0.0)
        return;

    const auto units = currentRateUnits();
    // The exchange posts one update per request: later blocks find the flag raised and post
    // nothing until handleAsyncUpdate lowers it.
    if (units == RateUnits::other && ! unitsNeedReset.exchange(true))
        triggerAsyncUpdate(); // the units are put right on the message thread
    const double f = frequencyFromParameter(units);
    if (std::isnan(f))
        return;

    const float increment = incrementFor(f);
    // A new target starts a whole ramp, so one that is practically the same is not set.
    if (! approximatelyEqual(increment, incrementSmoother.getTargetValue()))
        incrementSmoother.setTargetValue(increment);
    generator->setCurrentFreq(increment);
}

void WaveGenProcessor::syncToPlayCurrentPosition(const juce::AudioPlayHead::PositionInfo& position)
{
    // A stopping transport ends here too, so the LFO runs on from where it was. Rates in hertz or
    // semitones are never tied to the song position.
    if (! position.getIsPlaying() || currentRateUnits() != RateUnits::measures)
        return;
    const auto seconds = position.getTimeInSeconds();
    const double t = seconds.hasValue() && std::isfinite(*seconds) ? *seconds : 0.0;
    const double phase = (double) incrementSmoother.getCurrentValue() * t * juce::MathConstants<double>::twoPi;
    syncPhase = phase;
    // fmod keeps the sign, so a negative host time needs the extra turn to bring the phase into 0
    // .. 2 pi.
    masterPhase = std::fmod(phase, juce::MathConstants<double>::twoPi);
    if (masterPhase < 0.0)
        masterPhase += juce::MathConstants<double>::twoPi;
}

//==== The block (audio thread) =======================================================================
float WaveGenProcessor::readAmplitude() const noexcept
{
    auto& amp = *getMidiParam(ampIndex);
    const auto* pvo = amp.getParam();
    float a;
    if (pvo != nullptr && pvo->getUnits() == "dB")
    {
        const float db = amp.getParamValue();
        // -6 dB gives about 0.5, and -100 dB or less counts as silence. The limit at the end holds
        // positive values at 1.
        a = db > -100.0f ? std::pow(10.0f, db / 20.0f) : 0.0f;
    }
    else
    {
        a = amp.getValue();
    }
    return std::isfinite(a) ? juce::jlimit(0.0f, 1.0f, a) : 0.0f;
}

void WaveGenProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    // An owner that passes a view of this very buffer must keep n within its length, since a
    // resize may move the memory. TremoloProcessor cuts its blocks for this reason.
    if (outputBuffer.getNumSamples() < n)
        outputBuffer.setSize(2, n, true, false, true); // only for a block longer than prepared
    generator->setStereo(false);
    buildWaveform(n);
    for (int c = 0; c < juce::jmin(2, buffer.getNumChannels()); ++c)
        if (buffer.getWritePointer(c) != outputBuffer.getReadPointer(c))
            buffer.copyFrom(c, 0, outputBuffer, c, 0, n);
}

void WaveGenProcessor::buildWaveform(int n)
{
    // Comes before the transport check, which works from the increment smoother.
    calculateAngleDelta();

    if (const auto position = getSharedPlayHead().getPosition(); position.hasValue())
    {
        const bool nowPlaying = position->getIsPlaying();
        // The position is looked at only when the transport changes state, so a jump of the song
        // position during playback does not move the phase.
        if (nowPlaying != playing)
        {
            syncToPlayCurrentPosition(*position);
            playing = nowPlaying;
        }
    }

    // The buffer keeps its prepared length, so that a shorter block followed by a longer one allocates
    // nothing; the block's samples are its first n.
    if (n <= 0 || outputBuffer.getNumSamples() < n)
        return;

    const float amplitude = readAmplitude();
    for (auto& s : amplitudeSmoothers)
        s.setTargetValue(amplitude);
    // The offset glides to its new place, so turning Phase does not make the wave jump.
    offsetSmoother.setTargetValue(getParameter(phaseIndex).getParamValue() / 180.0f * pi);

    const float tear = getParameter(tearIndex).getParamValue();
    const float tone = getParameter(toneIndex).getParamValue();
    // Twelve semitones double the speed: a Tear of 12 gives 2, and 24 gives 4.
    const float ratio = std::exp2((std::isfinite(tear) ? tear : 0.0f) / 12.0f);
    const bool synced = ratio > syncThreshold;
    // Tone 0 gives 6 and Tone 100 gives 0; the cap of 9 would take a Tone below -50.
    const float depth = juce::jmin(9.0f, 6.0f - 6.0f * tone / 100.0f);
    generator->storeBlepOvertoneDepth(100.0f - tone);
    // With the increment at 2 pi f / rate this comes to f / 10, so a 2 Hz LFO gives 0.2. The
    // corrections thus follow the LFO's rate.
    activeBleps.setReadStep((double) effectiveSampleRate() * (double) incrementSmoother.getCurrentValue()
                            / (20.0 * juce::MathConstants<double>::pi));

    // The handle is kept in scope for the whole block, because the loops read through the raw
    // pointer taken from it.
    const auto gridHandle = generator->getGridForCurrentWaveType();
    const auto* grid = gridHandle.get();
    const auto value = [this, grid](float x) { return generator->getValueAt(grid, x, 1.0f); };

    if (synced)
    {
        // The wave where this block begins is compared with the last uncorrected output. A
        // realigned phase or a changed wave shows up as a step between blocks: from 0.8 to 0.3, a
        // correction of height 0.5 is pushed at position 0. Differences up to 0.01 are let pass.
        const float w = value(wrapPhase(offsetSmoother.getCurrentValue() + (float) syncPhase))
                        * amplitudeSmoothers[0].getCurrentValue();
        if (std::abs(w - lastOutput[0]) > 0.01f)
            pushActiveBlep(0.0f, lastOutput[0] - w, lastOutput[0] - w, 0.0f, 0.0f, depth);
    }

    float* out0 = outputBuffer.getWritePointer(0);
    float* out1 = outputBuffer.getWritePointer(1);
    // Kept for the clipping at the end. The amplitude moves in a straight line, so its largest
    // value in the block is at the start or the end.
    const float amplitudeAtStart = amplitudeSmoothers[0].getCurrentValue();
    // With both amplitudes at rest (the usual case) the loop only finds the phases; the wave is read over the
    // whole block afterwards and scaled in one pass. A moving amplitude keeps the read inside the loop.
    const bool steadyAmplitude = ! amplitudeSmoothers[0].isSmoothing() && ! amplitudeSmoothers[1].isSmoothing();

    // The phases are kept in registers through the loop and stored once after it.
    const auto run = [&](auto steady) {
        // The argument is a type tag: with true_type the loop stores phases in the first channel,
        // to be turned into the wave later; with false_type it stores finished samples in both.
        double master = masterPhase, sync = syncPhase;
        for (int i = 0; i < n; ++i)
        {
            const float offset = offsetSmoother.getNextValue();
            const float inc = incrementSmoother.getNextValue();

            const double oldMaster = master;
            const double s = master + (double) inc;
            master = s >= twoPiD ? std::fmod(s, twoPiD) : s;

            const double oldSync = sync;
            sync += (double) (ratio * inc);

            if (synced && s >= twoPiD)
            {
                // The part of this step that had passed when the master completed its turn. From
                // 6.2 with an increment of 0.1, that is (6.283 - 6.2) / 0.1 = 0.83.
                const auto f = (float) ((twoPiD - oldMaster) / (double) inc);
                // Where the synced phase had got to at that instant; the restart then drops to the
                // wave at the bare offset. Heights are old value minus new.
                const float before = value(wrapPhase(offset + (float) (oldSync + (double) (ratio * inc * f))));
                const float after = value(wrapPhase(offset));
                const float height = (before - after) * amplitudeSmoothers[0].getCurrentValue();
                pushActiveBlep((float) i + f, height, height, 0.0f, 0.0f, depth);
                // The synced phase has run only since the restart, so it is the master's remainder
                // times the ratio. Deriving it from the master also stops rounding errors from
                // building up between restarts.
                sync = (double) ratio * master;
            }

            // The synced phase completing a turn of its own between restarts. The test on the
            // increment protects the division below.
            if (sync >= twoPiD && inc > 0.0f)
            {
                sync = std::fmod(sync, twoPiD);
                if (synced)
                {
                    const float before = value(wrapPhase(offset + (float) oldSync));
                    const float after = value(wrapPhase(offset + (float) sync));
                    const float height = (before - after) * amplitudeSmoothers[0].getCurrentValue();
                    // The remainder divided by the step is the time since the crossing: 0.05 left
                    // over at a step of 0.2 is a quarter of a sample, which places the correction
                    // at i + 0.75.
                    pushActiveBlep((float) i + 1.0f - (float) (sync / (double) (ratio * inc)), height, height, 0.0f,
                                   0.0f, depth);
                }
            }

            const float phase = wrapPhase(offset + (float) (synced ? sync : master));
            if constexpr (decltype(steady)::value)
            {
                out0[i] = phase;
            }
            else
            {
                const float v = value(phase);
                // Both channels share one reading of the wave and differ only in their amplitude
                // smoothers.
                out0[i] = v * amplitudeSmoothers[0].getNextValue();
                out1[i] = v * amplitudeSmoothers[1].getNextValue();
            }
        }
        masterPhase = master;
        syncPhase = sync;
    };

    if (steadyAmplitude && ! synced && ! offsetSmoother.isSmoothing() && ! incrementSmoother.isSmoothing())
    {
        // Nothing moves and nothing restarts: the loop above with its constants taken out.
        const float offset = offsetSmoother.getCurrentValue();
        const float inc = incrementSmoother.getCurrentValue();
        const auto syncStep = (double) (ratio * inc);
        double master = masterPhase, sync = syncPhase;
        for (int i = 0; i < n; ++i)
        {
            const double s = master + (double) inc;
            master = s >= twoPiD ? std::fmod(s, twoPiD) : s;
            // The output does not use this phase here, but it keeps running so that the synced
            // loops find it up to date when Tear is raised.
            sync += syncStep;
            if (sync >= twoPiD && inc > 0.0f)
                sync = std::fmod(sync, twoPiD);
            out0[i] = wrapPhase(offset + (float) master);
        }
        masterPhase = master;
        syncPhase = sync;
    }
    else if (steadyAmplitude && ! offsetSmoother.isSmoothing() && ! incrementSmoother.isSmoothing())
    {
        // Synced, with nothing moving: the loop above with its constants held in locals, which the stores to
        // the output cannot alias; only the restarts read the wave.
        const float offset = offsetSmoother.getTargetValue();
        // The smoothers are at rest in this branch, so their targets are their current values and
        // need no advancing.
        const float inc = incrementSmoother.getTargetValue();
        const float height = amplitudeSmoothers[0].getCurrentValue();
        const auto syncStep = (double) (ratio * inc);
        double master = masterPhase, sync = syncPhase;
        for (int i = 0; i < n; ++i)
        {
            // The restart arithmetic matches that in run. A change to one must be made in the
            // other too, or the output would shift as a smoother comes to rest.
            const double oldMaster = master;
            const double s = master + (double) inc;
            master = s >= twoPiD ? std::fmod(s, twoPiD) : s;

            const double oldSync = sync;
            sync += syncStep;

            if (s >= twoPiD)
            {
                const auto f = (float) ((twoPiD - oldMaster) / (double) inc);
                const float before = value(wrapPhase(offset + (float) (oldSync + (double) (ratio * inc * f))));
                const float after = value(wrapPhase(offset));
                const float step = (before - after) * height;
                pushActiveBlep((float) i + f, step, step, 0.0f, 0.0f, depth);
                sync = (double) ratio * master;
            }

            if (sync >= twoPiD && inc > 0.0f)
            {
                sync = std::fmod(sync, twoPiD);
                const float before = value(wrapPhase(offset + (float) oldSync));
                const float after = value(wrapPhase(offset + (float) sync));
                const float step = (before - after) * height;
                pushActiveBlep((float) i + 1.0f - (float) (sync / syncStep), step, step, 0.0f, 0.0f, depth);
            }
            out0[i] = wrapPhase(offset + (float) sync);
        }
        masterPhase = master;
        syncPhase = sync;
    }
    else if (steadyAmplitude)
    {
        // The amplitude is at rest but the offset or the increment still glides, so those two are
        // advanced sample by sample.
        run(std::true_type());
    }
    else
    {
        run(std::false_type());
    }

    if (steadyAmplitude)
    {
        // Replaces the phases in the first channel with wave values, in place.
        generator->getValuesAt(grid, out0, n);
        const float a0 = amplitudeSmoothers[0].getCurrentValue(), a1 = amplitudeSmoothers[1].getCurrentValue();
        for (int i = 0; i < n; ++i)
        {
            // The second channel must be filled before the first is scaled; the other way round,
            // amplitudes of 0.5 would leave it at 0.25.
            out1[i] = out0[i] * a1;
            out0[i] *= a0;
        }
    }

    // Stored before the corrections are added: the next block compares the bare wave with this,
    // and the tail of a correction would look like a new jump.
    lastOutput[0] = out0[n - 1];
    lastOutput[1] = out1[n - 1];

    if (synced && blepsEnabled)
    {
        applyActiveBleps(out0, out1, n);
        // A correction is stretched to the LFO's own rate, so at slow rates it overlaps the wave's movement
        // after a restart and the sum can leave the wave's range: hosts rely on -1 .. 1 times the amplitude.
        const float limit = juce::jmax(amplitudeAtStart, amplitudeSmoothers[0].getCurrentValue());
        juce::FloatVectorOperations::clip(out0, out0, -limit, limit, n);
        juce::FloatVectorOperations::clip(out1, out1, -limit, limit, n);
    }

    // Takes the first sample of each step after corrections and clipping, counting afresh in each
    // block: 512 samples at a step of 48 give 11 points. A block shorter than the step still
    // writes one. The sign is flipped for the queue.
    for (int i = 0; i < n; i += queueStep)
    {
        const float v = -out0[i];
        outputQueue->writeTo(&v, 1);
    }

    // The master phase in radians, without the offset.
    generator->displayPhase = (float) masterPhase;
}

// The position counts in samples from the start of the block, fractions included. Each height is
// the old value minus the new one, one per channel.
void WaveGenProcessor::pushActiveBlep(float position, float stepHeight0, float stepHeight1, float slopeHeight0,
                                      float slopeHeight1, float depth) noexcept
{
    activeBleps.push(position, stepHeight0, stepHeight1, slopeHeight0, slopeHeight1, depth);
}

// Adds the pending corrections to the finished samples, so both channels must be scaled by their
// amplitudes first.
void WaveGenProcessor::applyActiveBleps(float* channel0, float* channel1, int numSamples) noexcept
{
    activeBleps.apply(channel0, channel1, numSamples);
}
