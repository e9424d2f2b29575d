// The level detector of the middle band and the per-sample gain it asks of the curves (audio thread).
#include "effects/dynamics/LumetraAP.h"

#include <cmath>

namespace
{
constexpr int curveQueueDecimation = 20;
// 10^(g/20) as e^(g ln 10 / 20).
constexpr float dbToNepers = 0.115129255f;

double timeCoefficient(double ms, double rate)
{
    const double samples = ms * rate;
    return samples > 0.0 && std::isfinite(samples) ? std::exp(-1000.0 / samples) : 0.0;
}

float toDb(double x) { return x > 0.0 ? (float) juce::jmax(20.0 * std::log10(x), -100.0) : -100.0f; }
} // namespace

void LumetraAP::calculateGainArray(juce::AudioBuffer<float>& band)
{
    const int n = juce::jmin(band.getNumSamples(), (int) gainArrays[0].size());
    const double sr = getSampleRate();
    if (n <= 0 || sr <= 0.0)
        return;

    // The morph position, once per block: the "Morph" control while it is enabled, else the bank the
    // preset follows (kept in an atomic, since the preset tree is not for the audio thread).
    auto& morphParam = *getMidiParam(morphIndex);
    const float morph = morphParam.isEnabled() ? morphParam.getParamValueProp() : (followsBankB.load() ? 1.0f : 0.0f);

    const double a = timeCoefficient((double) paramValue(attackIndex), sr);
    double r = timeCoefficient((double) paramValue(releaseIndex), sr);
    const double s = timeCoefficient((double) paramValue(smoothIndex), sr);
    const bool peakMode = paramValue(usePeakIndex) != 0.0f;
    const bool autoRelease = paramValue(autoReleaseIndex) != 0.0f;
    const bool hostPlaying = playing;

    band.setNotClear();
    const int window = juce::jmax(1, (int) (sr / 10000.0));
    const int levelPeriod = juce::jmax(1, (int) (sr / (double) juce::jmax(historyZoom.load(), 1.0f)));

    for (int c = 0; c < juce::jmin(2, band.getNumChannels()); ++c)
    {
        auto& rms = detectorRms[(size_t) c];
        rms.setWinSize(window);
        const float* x = band.getReadPointer(c);
        float* gains = gainArrays[(size_t) c].data();
        float& env = envelope[(size_t) c];
        double& smoothed = smoothedGain[(size_t) c];

        // The envelope runs sample by sample; the curve and the exponential then take the whole block,
        // where no sample waits on the one before, and the smoothing follows.
        float* levels = c == 0 ? envelopes.data() : gains;
        for (int i = 0; i < n; ++i)
        {
            rms.addSamples(x + i, 1);
            const float R = rms.getRms();
            const float K = peakMode || autoRelease ? rms.getPeak() : 0.0f;
            const float level = peakMode ? K : R;

            if (autoRelease && R > 0.0f)
            {
                lastAutoReleaseMs = juce::jlimit(0.005f, 5000.0f, 20.0f * K / R);
                r = timeCoefficient((double) lastAutoReleaseMs, sr);
            }

            const double q = level > env ? a : r;
            const auto next = (float) (q * ((double) env - (double) level) + (double) level);
            env = std::isfinite(next) ? next : 0.0f;
            levels[i] = env;
        }

        for (int i = 0; i < n; ++i)
        {
            const float g = getGainTargetFor(levels[i], morph);
            gains[i] = g > -100.0f ? std::exp(dbToNepers * g) : 0.0f;
        }

        for (int i = 0; i < n; ++i)
        {
            const auto G = (double) gains[i];
            smoothed = s * (smoothed - G) + G;
            if (! std::isfinite(smoothed))
                smoothed = 0.0;
            gains[i] = (float) smoothed;

            if (c == 0)
            {
                const float e = levels[i];
                levelCounter = (levelCounter + 1) % levelPeriod;
                if (levelCounter == 0 && hostPlaying)
                    push(levelDbQueue.get(), juce::jlimit(-60.0f, 0.0f, toDb(smoothed * (double) e)));
                if (levelCounter % curveQueueDecimation == 0)
                {
                    push(curveInQueue.get(), e);
                    push(curveOutQueue.get(), gains[i] * e);
                }
            }
        }
    }
}
