/*
 * Makes sound ring at chosen pitches in three ways: four parallel resonators, a damped feedback
 * comb, and a comb with a state-variable filter inside its loop. The two combs share a delay line,
 * a DC blocker and the pitch handling. Their parameter setters work out the pitch, the loop filter
 * and the feedback first and the read length last, because the read length depends on the phase of
 * the loop filters. Per sample, a comb pops the line, filters what it read and pushes the
 * saturated sum with the input. Prepare sizes the line, so it has to run before audio does. The
 * magnitude methods work from the parameters and leave the audio state alone.
 */
#include "dsp/filters/ResonatorFilters.h"

#include <algorithm>
#include <cmath>

using FilterMath::prewarpCutoff;
using FilterMath::prewarpTan;
using FilterMath::rationalSoftClip;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

bool isShelfType(int type) noexcept { return usesShelfParameters(type); }

// The ceiling keeps the argument of the tangent below a quarter turn, where it would blow up. At
// 44100 Hz the range is 20 to 21168 Hz.
double limitPeak(double hz, double rate) noexcept { return juce::jlimit(20.0, 0.48 * rate, hz); }

// Magnitude of a feedback comb of gain fb and the given delay.
double combMagnitude(double fb, double delaySamples, double frequency, double rate) noexcept
{
    // This is |1 - fb e^(-jwD)|, the denominator of the loop. With fb 0.5 the magnitude is 1 / 0.5
    // = 2 on a tooth and 1 / 1.5 = 0.67 halfway between two teeth.
    const double root = std::sqrt(1.0 + fb * fb - 2.0 * fb * std::cos(2.0 * pi * frequency * delaySamples / rate));
    return root <= 1e-10 ? 1.0 : 1.0 / root;
}
} // namespace

//==============================================================================
void MultiPeakFilter::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    reset();
}

void MultiPeakFilter::reset()
{
    s1.fill(0.0);
    s2.fill(0.0);
}

void MultiPeakFilter::setFilterParams(float newCutoff, float resonance, float drive, float order)
{
    bool changed = false;
    if (newCutoff != cutoff)
    {
        cutoff = newCutoff;
        changed = true;
    }
    // Clamped before the comparison, so moving the control beyond its limits does not trigger a
    // new set of tangents.
    const float newQ = juce::jlimit(0.1f, 20.0f, resonance);
    if (newQ != q)
    {
        q = newQ;
        changed = true;
    }
    if (changed)
        computeCoefficients();

    driveGain = juce::jlimit(0.1f, 10.0f, drive);
    // Drive and bell gain do not enter the coefficients, so they are set outside the change test.
    // An order of 5 gives 0 dB, a gain of 1, and the bell then adds nothing.
    peakGain = std::pow(10.0f, (juce::jlimit(0.0f, 10.0f, order) / 10.0f * 48.0f - 24.0f) / 20.0f);
}

void MultiPeakFilter::computeCoefficients()
{
    if (sampleRate <= 0.0)
        return;
    static constexpr float ratios[] = { 1.0f, 1.25f, 1.5f, 2.0f };
    const double root = limitPeak(cutoff, sampleRate);
    const float damping = q < 0.1f ? 10.0f : 1.0f / std::min(q, 20.0f);
    for (size_t i = 0; i < 4; ++i)
    {
        // Each note is limited separately. A cutoff of 15000 Hz at 44100 Hz gives 15000, 18750,
        // 21168 and 21168 Hz, so high chords lose their spacing at the top.
        peakHz[i] = (float) limitPeak(root * (double) ratios[i], sampleRate);
        g[i] = prewarpTan((float) ((double) peakHz[i] / sampleRate));
        k[i] = damping;
    }
}

float MultiPeakFilter::processSample(float x)
{
    const double xs = rationalSoftClip(driveGain * x);
    double sum = 0.0;
    for (size_t i = 0; i < 4; ++i)
    {
        const double gi = g[i], ki = k[i];
        // Solves the delay-free loop in closed form: hp = xs - k bp - lp, with bp = s1 + g hp and
        // lp = s2 + g bp put in. Both states must still hold the previous sample's values here.
        const double hp = (xs - s2[i] - (gi + ki) * s1[i]) / (gi * (gi + ki) + 1.0);
        const double bp = s1[i] + gi * hp;
        const double lp = s2[i] + gi * bp;
        // Trapezoidal state update with a tiny leak, so that an undriven state dies away.
        s1[i] = (2.0 * bp - s1[i]) * (double) 0.999999f;
        s2[i] = (2.0 * lp - s2[i]) * (double) 0.999999f;
        // The band output is 1 / k high at its centre, so the factor k brings each peak to unit
        // height whatever the Q.
        sum += filterType == HP ? hp : (filterType == BP || filterType == Peak ? ki * bp : lp);
    }

    // The bell adds its peaks to the unsaturated input, while the other types average the four
    // resonators.
    const double y = filterType == Peak ? (double) x + ((double) peakGain - 1.0) * sum : sum * 0.25;
    const auto out = (float) ((double) driveGain * y);
    // Tested after narrowing, so a double too large for float is caught as well.
    if (! std::isfinite(out))
    {
        // The resonators' states hold the bad value; silence alone would latch it for good.
        reset();
        return 0.0f;
    }
    return out;
}

float MultiPeakFilter::getMagnitudeForFrequency(float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;
    static constexpr double ratios[] = { 1.0, 1.25, 1.5, 2.0 };
    // The four resonators share one damping, so the first entry stands for them. The tangents are
    // worked out again because the rate passed in may differ from the running one.
    const double fs = rate, root = limitPeak(cutoff, fs), damping = k[0];
    const double tf = std::tan(pi * (double) frequency / fs);
    double sum = 0.0;
    for (double ratio : ratios)
    {
        const double gi = std::tan(pi * limitPeak(root * ratio, fs) / fs);
        if (gi < 0.001)
            continue;
        const double omega = tf / gi, re = 1.0 - omega * omega, im = damping * omega;
        const double den = std::sqrt(re * re + im * im);
        if (den < 1e-10)
            continue;
        const double num = filterType == HP                         ? omega * omega
                           : filterType == BP || filterType == Peak ? im
                           : filterType == Notch                    ? std::abs(re)
                                                                    : 1.0;
        // Adds magnitudes rather than complex responses, so the phase between resonators does not
        // show in the curve.
        sum += num / den;
    }
    const double m = filterType == Peak ? std::abs(1.0 + sum * ((double) peakGain - 1.0)) * (double) driveGain
                                        : sum * 0.25 * (double) driveGain;
    return (float) m;
}

//==============================================================================
void CombCore::prepareLine(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // The floor of 8 keeps the upper read limit, this value minus 4, above the largest minimum
    // read of 3 that the combs ask for.
    maxDelaySamples = std::max(8, (int) sampleRate);
    delay.setMaximumDelayInSamples(maxDelaySamples);
    delay.prepare({ spec.sampleRate, spec.maximumBlockSize, 1 });
    delay.reset();
    // Designing the filter creates an object, so it is done here and its five numbers are copied
    // into the inline section.
    const auto blocker = juce::dsp::IIR::Coefficients<float>::makeHighPass(sampleRate, 20.0f);
    std::copy_n(blocker->getRawCoefficients(), dcBlocker.c.size(), dcBlocker.c.begin());
    dcBlocker.reset();
}

void CombCore::clearLine()
{
    delay.reset();
    dcBlocker.reset();
}

void CombCore::setTargetPitch(float hz)
{
    if (! std::isfinite(hz)) // the pitch sets where the line is read
        return;
    // At 44100 Hz the delay runs from about 2.2 samples at the top limit to 2205 at 20 Hz, well
    // inside the line.
    const float f = hz < 20.0f ? 20.0f : std::min(hz, 0.45f * (float) sampleRate);
    const float d = (float) sampleRate / f;
    if (delaySamples > 0.0f)
    {
        const float ratio = d / delaySamples;
        // Compared with the last target, so a glide in small steps keeps ringing. From 440 to 466
        // Hz the ratio is 0.944 and the line is kept; from 440 to 494 Hz it is 0.89 and the line,
        // blocker and loop filter are cleared together.
        if (ratio < 0.94f || ratio > 1.06f)
        {
            clearLine();
            clearLoopState();
        }
    }
    // Only the nominal period changes here. The read length stays as it was until the derived
    // class calls updateReadDelay.
    pitchHz = f;
    delaySamples = d;
}

std::complex<double> CombCore::dcBlockerResponse(double omega) const noexcept
{
    const auto& c = dcBlocker.c;
    // z is the one-sample delay e^(-jw), so both polynomials are nested in rising delays.
    const auto z = std::polar(1.0, -omega);
    return ((double) c[0] + z * ((double) c[1] + z * (double) c[2])) / (1.0 + z * ((double) c[3] + z * (double) c[4]));
}

void CombCore::compensateLoop(std::complex<double> loopResponse, double omega, float minimumRead) noexcept
{
    // The loop's phase at the pitch, as a delay in samples: a lag lengthens the loop, a lead shortens it.
    const double phaseDelay = std::abs(loopResponse) > 1e-12 ? -std::arg(loopResponse) / omega : 0.0;
    // With a period of 100 samples, omega is 0.0628; a lag of 0.1 rad is 1.6 samples, so the line
    // is read at 98.4. The argument stays within half a turn, so the correction is at most half a
    // period.
    const double read = std::isfinite(phaseDelay) ? (double) delaySamples - phaseDelay : (double) delaySamples;
    readDelay = (float) juce::jlimit((double) minimumRead, (double) (maxDelaySamples - 4), read);
    // Set once here rather than with every read: the line splits it into its whole and fractional parts.
    delay.setDelay(readDelay);
}

//==============================================================================
CombResonator::CombResonator()
{
    using R = ParamRow;
    setParamSets({ R::C3, R::R2, R::D6, R::T1 }, { R::C3, R::B2, R::H3, R::T2 });
}

void CombResonator::prepare(const juce::dsp::ProcessSpec& spec)
{
    prepareLine(spec);
    loopState = 0.0f;
    // Comes last, since it needs the new rate and the new blocker coefficients.
    updateReadDelay();
}

void CombResonator::reset()
{
    clearLine();
    loopState = 0.0f;
}

void CombResonator::setTargetPitch(float hz)
{
    CombCore::setTargetPitch(hz);
    updateReadDelay();
}

void CombResonator::setFilterParams(float newCutoff, float newResonance, float drive, float order)
{
    // Calls the base version on purpose: the override would work out the read length with the old
    // damping, and it is done once at the end instead.
    CombCore::setTargetPitch(newCutoff);
    resonance = newResonance;
    // A resonance of 10.05 gives 0.4995 and 20 gives 0.999, which keeps the linear loop gain below
    // 1. Below 0.1, or for NaN, the feedback is 0.
    feedback = newResonance >= 0.1f ? (std::min(newResonance, 20.0f) - 0.1f) * 0.999f / 19.9f : 0.0f;
    driveGain = inputGain = juce::jlimit(0.1f, 10.0f, drive);

    const float brightness = juce::jlimit(0.0f, 10.0f, order) / 10.0f;
    const auto rate = (float) sampleRate;
    // Exponential in brightness: 0 gives 20 Hz, 5 gives 632 Hz, and 10 asks for 20000 Hz, which is
    // held at 19845 Hz when the rate is 44100 Hz.
    dampingHz = juce::jlimit(20.0f, 0.45f * rate, 20.0f * std::pow(1000.0f, brightness));
    const float w = juce::MathConstants<float>::twoPi * dampingHz / rate;
    // Lies between 0 and 1 for any positive w, so the one-pole stays stable. 632 Hz at 44100 Hz
    // gives w = 0.09 and a coefficient of 0.083.
    dampingCoeff = w / (w + 1.0f);
    updateReadDelay();
}

void CombResonator::updateReadDelay() noexcept
{
    const double omega = 2.0 * pi * (double) pitchHz / sampleRate, a = dampingCoeff;
    // Response of the one-pole in processSample; the two must change together or the comb goes out
    // of tune. The feedback is left out, as a positive gain adds no phase.
    const auto damping = a / (1.0 - (1.0 - a) * std::polar(1.0, -omega));
    compensateLoop(damping * dcBlockerResponse(omega), omega, 1.0f);
}

float CombResonator::processSample(float x)
{
    // The one-pole damping keeps its own state: writing the blocked signal back into it would close a second,
    // barely damped loop around the blocker that hums at dark settings long after the pitch has died away.
    const float y = delay.popSample(0);
    loopState += (y - loopState) * dampingCoeff;
    const float h = dcBlocker.processSample(loopState);

    // The damped loop signal recirculates, saturated as it is heard, so the line can never run away.
    const float out = rationalSoftClip(inputGain * x + feedback * h);
    // The line gets a zero in place of a non-finite value, while the caller receives the value
    // unaltered.
    delay.pushSample(0, std::isfinite(out) ? out : 0.0f);
    return out;
}

float CombResonator::getMagnitudeForFrequency(float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;
    const double fs = rate, f = frequency;
    // Uses the nominal period, not the shortened read, because the loop filters make up the
    // difference at the pitch.
    const double comb = combMagnitude(feedback, delaySamples, f, fs);
    const double a = dampingCoeff;
    const double root = std::sqrt((1.0 - a) * (1.0 - a) + 1.0 - 2.0 * (1.0 - a) * std::cos(2.0 * pi * f / fs));
    const double damping = root <= 1e-10 ? 1.0 : a / root;
    return (float) (comb * damping);
}

//==============================================================================
AdvancedComb::AdvancedComb()
{
    using R = ParamRow;
    setParamSets({ R::C1, R::O1, R::H5, R::U1 }, { R::C2, R::O2, R::B2, R::U2 });
}

void AdvancedComb::prepare(const juce::dsp::ProcessSpec& spec)
{
    prepareLine(spec);
    clearLoopState();
    updateReadDelay();
}

void AdvancedComb::reset()
{
    clearLine();
    clearLoopState();
}

void AdvancedComb::setFilterType(FilterType type)
{
    filterType = type;
    // Selects the mix alone. Damping, feedback limit and read length follow at the next
    // setFilterParams, so the type has to be set before it.
    outputMix = FilterMath::basicMixRow(type);
}

void AdvancedComb::setTargetPitch(float hz)
{
    CombCore::setTargetPitch(hz);
    updateReadDelay();
}

void AdvancedComb::setFilterParams(float cutoff, float tone, float shape, float tuning)
{
    const bool shelf = isShelfType(filterType);
    float peak;
    if (shelf)
    {
        // The shape is in dB here: 6 gives a gain of about 2, and -100 or less gives 0.
        const float gain = shape > -100.0f ? std::pow(10.0f, 0.05f * shape) : 0.0f;
        stageGain[0] = gain;
        // A boost at or below 0 would leave the loop filter undamped; it keeps a floor of damping.
        svfK = std::max(shape, 0.05f);
        // A boosting shelf passes its plateau at the full gain, whatever its damping.
        peak = gain > 1.0f ? std::max((1.0f / svfK) * (gain - 1.0f) + 1.0f, gain) : std::max(1.0f / svfK, 1.0f);
    }
    else
    {
        svfK = 1.0f / std::max(shape, 0.01f);
        peak = std::max(1.0f / svfK, 1.0f);
    }

    svfG = prewarpCutoff(cutoff, (float) sampleRate);
    svfGk = (double) svfG + (double) svfK;
    // Kept so that the sample loop needs no division; it has to be renewed whenever svfG or svfK
    // changes.
    svfNorm = 1.0 / ((double) svfG * svfGk + 1.0);
    const float t = juce::jlimit(0.0f, 100.0f, tone) / 100.0f;
    // The cube spreads out the low settings: a tone of 50 gives 0.124, and 100 gives 0.99.
    toneAmount = 0.99f * t * t * t;

    // Note numbers count semitones with 69 at 440 Hz. A tuning of 5 gives note 66, about 370 Hz; a
    // non-finite tuning falls back to note 24.
    const float note = 24.0f + 84.0f * (std::isfinite(tuning) ? juce::jlimit(0.0f, 10.0f, tuning) : 0.0f) / 10.0f;
    CombCore::setTargetPitch(440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f));

    // Divides by the filter's peak gain. A shape of 4 peaks at 4, so the feedback is capped at
    // 0.2475 and the loop gain at the peak stays at 0.99.
    feedback = std::min(toneAmount, 0.99f / peak);
    updateReadDelay();
}

// Takes the frequency as a ratio to the cutoff. The result stays complex because its phase is what
// sets the read length.
std::complex<double> AdvancedComb::svfResponse(double omega) const noexcept
{
    const auto& c = outputMix;
    const double k = svfK, lift = (double) stageGain[0] - 1.0;
    const std::complex<double> d(1.0 - omega * omega, k * omega);
    const auto lp = 1.0 / d, bp = std::complex<double>(0.0, omega) * lp, hp = -omega * omega * lp;
    return c[0] + c[1] * lp + c[2] * bp + c[3] * hp + lift * (c[4] * lp + c[5] * bp + c[6] * hp);
}

void AdvancedComb::updateReadDelay() noexcept
{
    const double omega = 2.0 * pi * (double) pitchHz / sampleRate;
    if (svfG <= 0.0f) // no loop filter designed yet
    {
        compensateLoop(1.0, omega, 3.0f);
        return;
    }
    // The tangent matches the frequency warping of the trapezoidal filter, so the phase is that of
    // the running filter and not of an analog one.
    const double ratio = std::tan(0.5 * omega) / (double) svfG;
    compensateLoop(svfResponse(ratio) * dcBlockerResponse(omega), omega, 3.0f);
}

AdvancedComb::LoopMix AdvancedComb::loopMix() const noexcept
{
    const auto& c = outputMix;
    const double lift = (double) stageGain[0] - 1.0;
    // A gain of 1 makes the lift 0 and leaves the plain weights; a gain of 2 adds the second set
    // once.
    return { c[0], c[1] + lift * c[4], c[2] + lift * c[5], c[3] + lift * c[6] };
}

forcedinline float AdvancedComb::processWith(float x, const LoopMix& mix) noexcept
{
    // The filter's input is the line and not x, so a new input is heard only after one trip
    // through the line.
    const double y = delay.popSample(0);
    const double g = svfG;
    const double hp = (y - svfS2 - svfGk * svfS1) * svfNorm;
    const double bp = svfS1 + g * hp;
    const double lp = svfS2 + g * bp;
    svfS1 = 0.9999 * (2.0 * bp - svfS1);
    svfS2 = 0.9999 * (2.0 * lp - svfS2);
    // A state that is non-finite or reaches 10 in size is zeroed by itself, leaving the other
    // state and the line to ring on.
    if (! std::isfinite(svfS1) || std::abs(svfS1) >= 10.0)
        svfS1 = 0.0;
    if (! std::isfinite(svfS2) || std::abs(svfS2) >= 10.0)
        svfS2 = 0.0;

    const double mixed = mix.read * y + mix.lp * lp + mix.bp * bp + mix.hp * hp;
    const float m = juce::jlimit(-2.0f, 2.0f, (float) mixed);
    // The blocker can overshoot the clamped mix by a little; what is heard and fed back stays within it.
    float out = dcBlocker.processSample(std::isfinite(m) ? m : 0.0f);
    out = std::isfinite(out) ? juce::jlimit(-2.0f, 2.0f, out) : 0.0f;

    delay.pushSample(0, rationalSoftClip(inputGain * x + feedback * out));
    return out;
}

float AdvancedComb::processSample(float x) { return processWith(x, loopMix()); }

void AdvancedComb::processBlock(float* samples, int numSamples)
{
    // The mix depends on the type and the shelf gain alone, so it is folded once per block,
    // whereas processSample folds it for each call.
    const auto mix = loopMix();
    guardedLoop(samples, numSamples, [this, &mix](float x) { return processWith(x, mix); });
}

float AdvancedComb::getMagnitudeForFrequency(float frequency, float rate) const
{
    if (rate <= 0.0f)
        return 1.0f;
    const double fs = rate, f = frequency;
    const double comb = combMagnitude(toneAmount, delaySamples, f, fs);
    // Without a designed filter there is no cutoff to divide by, so the comb is drawn alone.
    if (svfG <= 0.0f)
        return (float) comb;

    const auto& c = outputMix;
    const double omega = std::tan(pi * f / fs) / (double) svfG, re = 1.0 - omega * omega, im = (double) svfK * omega;
    const double den = std::sqrt(re * re + im * im);
    // At the cutoff the denominator shrinks to the damping itself, so this guards the divisions
    // below when that is close to 0.
    if (den < 1e-10)
        return (float) comb;
    const double lift = (double) stageGain[0] - 1.0, o2 = omega * omega;
    const double filter = c[0] + c[1] / den + c[2] * im / den + c[3] * o2 / den
                          + lift * (c[4] / den + c[5] * im / den + c[6] * o2 / den);
    return (float) (comb * filter);
}
