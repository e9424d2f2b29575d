// The compressor's static curve with its soft knee, and the detector that turns a block into gains.
#include "effects/dynamics/Compressor.h"

#include "effects/dynamics/CompressorGainCurve.h"

#include <array>
#include <cmath>
#include <limits>

namespace
{
constexpr int chunkLength = 16;
// The block is worked through in sections whose envelopes wait on the stack for the curve.
constexpr int sectionLength = 16 * chunkLength;
constexpr float silenceDb = -100.0f;
constexpr int curveDecimation = 20;
// Far above any signal, yet its square stays finite in single precision: a detector sample beyond it
// would leave the running sums infinite, and then not a number, for good.
constexpr float largestDetectorSample = 1.0e9f;

double timeCoefficient(double ms, double rate)
{
    const double k = (1000.0 / ms) / rate;
    return ms > 0.0 && rate > 0.0 && std::isfinite(k) ? std::exp(-k) : 0.0;
}

float levelDb(float level) { return level > 0.0f ? juce::jmax(20.0f * std::log10(level), silenceDb) : silenceDb; }

// The attack coefficient while the level moves away from where the mode acts, else the release one.
double coefficientFor(int mode, float level, float envelope, double attack, double release) noexcept
{
    if (mode == CompressorProcessor::CompressDown || mode == CompressorProcessor::ExpandUp)
        return level > envelope ? attack : release;
    if (mode == CompressorProcessor::CompressUp || mode == CompressorProcessor::ExpandDown)
        return level < envelope ? attack : release;
    return 0.0;
}

// c, c^2, ... c^chunkLength: how far a chunk's envelope has gone after each of its samples.
void fillPowers(std::array<double, chunkLength>& powers, double c) noexcept
{
    double p = 1.0;
    for (auto& v : powers)
        v = p *= c;
}

float cleanSample(float x) noexcept
{
    return std::abs(x) <= largestDetectorSample ? x
                                                : (std::isfinite(x) ? std::copysign(largestDetectorSample, x) : 0.0f);
}
} // namespace

//==== Static curve (any thread) ======================================================================
float CompressorProcessor::hardCurve(int mode, float x, float threshold, float ratio) noexcept
{
    switch (mode)
    {
        case CompressDown: return x > threshold ? (x - threshold) * ratio : 0.0f;
        case CompressUp: return x < threshold ? -(threshold - x) * ratio : 0.0f;
        case ExpandDown: return x < threshold ? (threshold - x) * ratio : 0.0f;
        case ExpandUp: return x > threshold ? (threshold - x) * ratio : 0.0f;
        default: return 0.0f;
    }
}

std::pair<float, float> CompressorProcessor::kneeEnds(int mode, float threshold, float ratio, float knee) noexcept
{
    if (knee == 0.0f)
        return { 0.0f, 0.0f };
    const float x0 = threshold - knee, x1 = threshold + knee;
    return { x0 + hardCurve(mode, x0, threshold, ratio), x1 + hardCurve(mode, x1, threshold, ratio) };
}

float CompressorProcessor::getGainTargetFast(float x, float threshold, float ratio, float knee, float kneeStartLevel,
                                             float kneeEndLevel) const noexcept
{
    return CompressorGainCurve::curveDb(compressorMode.load(std::memory_order_relaxed), x, threshold, ratio, knee,
                                        kneeStartLevel, kneeEndLevel);
}

float CompressorProcessor::getGainTargetFor(float level) const noexcept
{
    const float threshold = paramValue(thresholdIndex);
    const float ratio = paramValue(ratioIndex);
    const float knee = paramValue(kneeIndex) * 24.0f;
    const auto [y0, y1] = kneeEnds(compressorMode.load(std::memory_order_relaxed), threshold, ratio, knee);
    return getGainTargetFast(levelDb(level), threshold, ratio, knee, y0, y1);
}

double CompressorProcessor::getSaturationGain() const
{
    return (double) paramValue(ratioIndex) * (1.0 - (double) getMidiParam(thresholdIndex)->getParamValueProp());
}

//==== Detector (audio thread) ========================================================================
void CompressorProcessor::calculateGainArray(juce::AudioBuffer<float>& detector)
{
    const double fs = getSampleRate();
    const double attack = timeCoefficient((double) paramValue(attackIndex), fs);
    const float releaseMs = paramValue(releaseIndex);
    double release = timeCoefficient((double) releaseMs, fs);
    releaseInUseMs = releaseMs;

    const float threshold = paramValue(thresholdIndex);
    const float ratio = paramValue(ratioIndex);
    const float knee = paramValue(kneeIndex) * 24.0f;
    const float link = juce::jlimit(0.0f, 1.0f, getMidiParam(stereoLinkIndex)->getParamValueProp());
    const bool usePeak = paramValue(usePeakIndex) != 0.0f;
    const bool autoRelease = paramValue(autoReleaseIndex) != 0.0f;
    const int mode = compressorMode.load(std::memory_order_relaxed);
    const bool midSide = useMidSideMode.load(std::memory_order_relaxed);
    const auto [y0, y1] = kneeEnds(mode, threshold, ratio, knee);
    const CompressorGainCurve curve(mode, threshold, ratio, knee, y0, y1);
    const int window = juce::jmax(1, (int) (fs / 1000.0));
    historyPeriod = getHistoryPeriod();
    historyDecay = 1.0f / juce::jmax(1.0f, (float) (fs / (double) getHistoryRate()));

    detector.setNotClear();
    const int channels = juce::jmin(2, detector.getNumChannels());
    const int n = detector.getNumSamples();
    const bool linked = link > 0.0f && detector.getNumChannels() >= 2 && ! midSide;
    // A restarted envelope is marked so: the curve gives it a gain of exactly 1.
    constexpr float restarted = std::numeric_limits<float>::quiet_NaN();
    std::array<float, sectionLength> envelopes;
    std::array<float, sectionLength / chunkLength> chunkLevels;
    std::array<double, chunkLength> attackPowers, releasePowers;
    fillPowers(attackPowers, attack);
    double releasePowersOf = -1.0; // no coefficient is negative

    for (int c = 0; c < channels; ++c)
    {
        auto& rms = detectorRms[(size_t) c];
        if (rms.getWinSize() != window)
            rms.setWinSize(window);
        auto& gainsArray = gainArrays[(size_t) c];
        if (gainsArray.size() < n)
            gainsArray.resize(n);
        float* gains = gainsArray.data();
        const float* s = detector.getReadPointer(c);
        const float* d0 = detector.getReadPointer(0);
        const float* d1 = linked ? detector.getReadPointer(1) : d0;
        // Kept in a local across the block: the gains written below could otherwise alias it.
        float envelope = detectorEnvelope[(size_t) c];

        for (int section = 0; section < n; section += sectionLength)
        {
            const int sectionEnd = juce::jmin(n, section + sectionLength);
            // The envelope sample by sample, which the curve then turns into gains for the whole section.
            for (int begin = section; begin < sectionEnd; begin += chunkLength)
            {
                const int length = juce::jmin(chunkLength, sectionEnd - begin);
                // The chunk's detector samples, linked in the level domain; the gains overwrite them later.
                for (int i = begin; i < begin + length; ++i)
                {
                    float x = s[i];
                    if (linked)
                        x = x * (1.0f - link) + link * juce::jmax(std::abs(d0[i]), std::abs(d1[i]));
                    gains[i] = cleanSample(x);
                }
                rms.addSamples(gains + begin, length);

                const float r = rms.getRms();
                const float p = usePeak || autoRelease ? rms.getPeak() : 0.0f;
                const float level = usePeak ? p : r;
                chunkLevels[(size_t) ((begin - section) / chunkLength)] = level;

                if (autoRelease && r > 0.0f)
                {
                    // Twenty times the crest factor, in ms: a sine releases in about 28 ms, a square in 20.
                    const float q = 20.0f * p / r;
                    const float ms = juce::jmin(q, 5000.0f);
                    const float k = q < 0.005f ? 200000.0f : 1000.0f / ms;
                    release = (double) std::exp(-k / (float) fs);
                    releaseInUseMs = ms;
                }

                // The level holds over the chunk, so the envelope moves towards it from one side and the
                // coefficient chosen at the start holds throughout: the envelope is level + c^k (start -
                // level), whose samples do not wait on one another.
                float* e = envelopes.data() + (begin - section);
                const double coefficient = coefficientFor(mode, level, envelope, attack, release);
                const float start = envelope;
                if (std::isfinite(start))
                {
                    if (coefficient != attack && coefficient != releasePowersOf)
                    {
                        fillPowers(releasePowers, coefficient);
                        releasePowersOf = coefficient;
                    }
                    const double* powers = coefficient == attack ? attackPowers.data() : releasePowers.data();
                    const auto l = (double) level, distance = (double) start - (double) level;
                    for (int k = 0; k < length; ++k)
                        e[k] = (float) (l + powers[k] * distance);
                    envelope = e[length - 1];
                }
                if (! std::isfinite(envelope))
                {
                    // Sample by sample, where one bad sample restarts the envelope rather than latching.
                    envelope = start;
                    for (int k = 0; k < length; ++k)
                    {
                        const double now = coefficientFor(mode, level, envelope, attack, release);
                        envelope = (float) ((double) level + now * ((double) envelope - (double) level));
                        e[k] = std::isfinite(envelope) ? envelope : restarted;
                        if (! std::isfinite(envelope))
                            envelope = 0.0f;
                    }
                }
            }

            curve.apply(envelopes.data(), gains + section, sectionEnd - section);
            if (c == 0)
                publishDetectorSamples(envelopes.data(), chunkLevels.data(), gains + section, sectionEnd - section);
        }
        detectorEnvelope[(size_t) c] = envelope;
    }
}

void CompressorProcessor::publishDetectorSamples(const float* envelopes, const float* chunkLevels, const float* gains,
                                                 int n) noexcept
{
    // The holds and the counter stay in locals over the section; the queues take a value now and then.
    const int period = historyPeriod;
    const float decay = historyDecay;
    int counter = publishCounter;
    float inputHold = inputLevelHold, outputHold = outputLevelHold, gainLow = gainHold;
    for (int i = 0; i < n; ++i)
    {
        const float level = chunkLevels[i / chunkLength];
        const float envelope = std::isnan(envelopes[i]) ? 0.0f : envelopes[i]; // a restarted envelope is 0
        const float gain = gains[i];
        if (++counter >= period)
            counter = 0;

        // Holds rise at once and fall back over one history step: fs / historyRate samples.
        inputHold = level > inputHold ? envelope : inputHold + (level - inputHold) * decay;
        const float out = level * gain;
        outputHold = out > outputHold ? out : outputHold + (out - outputHold) * decay;
        // More reduction shows at once, recovery decays.
        gainLow = gain < gainLow ? gain : gainLow + (gain - gainLow) * decay;

        if (counter == 0 && playing)
        {
            push(detectorInputQueue.get(), juce::jlimit(-60.0f, 0.0f, levelDb(inputHold)));
            push(detectorOutputQueue.get(), juce::jlimit(-60.0f, 0.0f, levelDb(outputHold)));
            push(historyGainQueue.get(), juce::jlimit(-60.0f, 60.0f, levelDb(gainLow)));
        }
        if (counter % curveDecimation == 0)
        {
            push(curveInputQueue.get(), inputHold);
            push(curveOutputQueue.get(), gain * envelope);
        }
    }
    publishCounter = counter;
    inputLevelHold = inputHold;
    outputLevelHold = outputHold;
    gainHold = gainLow;
}
