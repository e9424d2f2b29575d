// The magnitude response curve the filter graph draws (message thread).
#include "effects/dynamics/Swerlin.h"

#include "framework/util/ValueRanges.h"

#include <cmath>

namespace
{
// The lowest magnitude drawn: 23.9994 dB of attenuation.
constexpr float magnitudeFloor = 0.0631f;
} // namespace

void SwerlinProcessor::refreshResponseCurve(int numPoints)
{
    if (numPoints < 4)
        return;
    const int n = juce::jmin(numPoints, maxCurvePoints);
    auto& curve = filter.responseCurveDb;
    const auto previousSize = curve.size();
    curve.resize((size_t) n); // within the storage reserved at construction

    if (filter.swapPending.load(std::memory_order_acquire)
        || (! filter.responseDirty.load() && previousSize == (size_t) n))
        return;

    const auto rate = (float) sampleRate;
    for (int i = 0; i < n; ++i)
    {
        const float f = convertSpectrumFullRange_Mel(20.0f, 20000.0f, (float) (i + 1) / (float) n);
        const float m = filter.getMagnitudeForFrequency(f, rate);
        const float floored = std::isfinite(m) ? juce::jmax(m, magnitudeFloor) : magnitudeFloor;
        curve[(size_t) i] = -juce::jmax(20.0f * std::log10(floored), -100.0f);
    }

    // While a ramp still moves the next redraw computes again.
    if (! filter.isSmoothing())
        filter.responseDirty.store(false);

    juce::MessageManager::callAsync([weak = juce::WeakReference<InternalPlugin>(this)] {
        if (auto* self = dynamic_cast<SwerlinProcessor*>(weak.get()))
            self->responsePath.clear();
    });
}

juce::Path SwerlinProcessor::getFreqResponse()
{
    if (responsePath.isEmpty())
        for (size_t i = 0; i < filter.responseCurveDb.size(); ++i)
            responsePath.lineTo((float) i, filter.responseCurveDb[i]);
    return responsePath;
}
