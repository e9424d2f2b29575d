/*
 * Converts host time, parameter values and recordings into sample positions, lengths, rates and
 * levels for a measure. The functions keep no state and share only wrap, which brings positions
 * back into the measure for placeInMeasure and snapToWindow. Unusable input, such as a missing
 * position, a NaN or an empty measure, gives a neutral result (0, or a rate of 1) instead of an
 * error.
 */
#include "effects/stutter/GrainTiming.h"

#include <cmath>

namespace GrainTiming
{
double phaseInMeasure(const juce::Optional<juce::AudioPlayHead::PositionInfo>& position)
{
    if (! position.hasValue())
        return 0.0;
    if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm == 0.0)
        return 0.0;
    const auto signature = position->getTimeSignature();
    const double beats = signature.hasValue() ? (double) juce::jlimit(2, 20, signature->numerator) : 2.0;
    const auto ppq = position->getPpqPosition();
    const double quarters = ppq.hasValue() && std::isfinite(*ppq) ? *ppq : 0.0;
    const double phase = std::fmod(quarters, beats) / beats;
    // fmod keeps the sign: -1 quarter in 4 beats gives -0.25, which becomes 0, while 9 quarters
    // give 0.25.
    return phase < 0.0 || phase >= 1.0 || ! std::isfinite(phase) ? 0.0 : phase;
}

double lengthInSamples(const MidiParam& length, int measureLength, double sampleRate)
{
    const double v = (double) length.getParamValue();
    const auto units = length.getUnits();
    double samples = v;
    if (units == "meas")
        samples = v * (double) measureLength;
    else if (units == "ms")
        samples = v * sampleRate / 1000.0;
    return std::isfinite(samples) && samples > 0.0 ? samples : 0.0;
}

float rateOf(const MidiParam& pitch)
{
    const float v = pitch.getParamValue();
    const float r = pitch.getUnits() == "%" ? v / 100.0f : std::exp2(v / 12.0f);
    // 12 semitones give 2 and 50 % gives 0.5; 0 % is raised to minRate, so playback never stands
    // still.
    return std::isfinite(r) ? juce::jlimit(minRate, maxRate, r) : 1.0f;
}

int wrap(std::int64_t value, int length) noexcept
{
    if (length <= 0)
        return 0;
    const auto m = value % length;
    return (int) (m < 0 ? m + length : m);
}

int placeInMeasure(double phase, int measureLength, int previousWriteEnd) noexcept
{
    if (measureLength <= 0)
        return 0;
    // Rounding can reach the end: phase 0.999999 of 88200 gives 88200, which wraps to 0.
    const int p = wrap((std::int64_t) std::llround(phase * (double) measureLength), measureLength);
    const int distance = std::abs(p - previousWriteEnd);
    // The second test is the same closeness across the seam: with a measure of 88200, p = 0 and a
    // previous end of 88199, writing goes on at 88199.
    return distance <= 1 || distance == measureLength - 1 ? wrap(previousWriteEnd, measureLength) : p;
}

int snapToWindow(int position, double window, int measureLength) noexcept
{
    const double w = juce::jmax(1.0, std::isfinite(window) ? window : 1.0);
    const auto whole = (std::int64_t) juce::jmax(1.0, std::floor(w));
    auto q = ((std::int64_t) position / whole) * whole;
    // With a window of 1000, 2700 snaps back to 2000 and 2850 on to 3000, which a measure of 3000
    // wraps to 0.
    if ((double) (position - q) / w > 0.8)
        q = (std::int64_t)(w + (double) q);
    return wrap(q, measureLength);
}

float recordLevel(const juce::AudioBuffer<float>& record, int start, int count)
{
    const int from = juce::jlimit(0, record.getNumSamples(), start);
    const int n = juce::jlimit(0, record.getNumSamples() - from, count);
    if (n == 0 || record.getNumChannels() < 2)
        return 0.0f;
    return 0.5f * (record.getRMSLevel(0, from, n) + record.getRMSLevel(1, from, n));
}
} // namespace GrainTiming
