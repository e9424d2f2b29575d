// The crossfader's gain for every sample of the deck's block, times the deck's output volume.
#include "turntable/deck/Turntable.h"

#include "turntable/deck/CrossfadeGainLaw.h"
#include "turntable/deck/TurntableManager.h"

#include <cmath>

void Turntable::buildVolumeCurve(const float* crossfade, int numSamples)
{
    const int n = juce::jmax(0, numSamples);
    gainCurve.resize(n);
    auto* out = gainCurve.getRawDataPointer();

    const auto rate = static_cast<int>(sharedData->getInternalSampleRate());
    const float* volume = getOutputNode().volume.getParam()->buildAutomationCurve(n, rate);
    const int index = getIndex();
    const float offset = manager != nullptr ? manager->getCrossfadeOffset().getParamValue() : 0.6f;
    const float curve = manager != nullptr ? manager->getCrossfadeCurve().getParamValue() : 4.5f;
    if (offset != lawOffset || curve != lawCurve)
    {
        lawOffset = offset;
        lawCurve = curve;
        lastCrossfadeX = -1.0f;
    }

    // The display values go to the queue in batches: one write per batch, not one per sample.
    constexpr int batchSize = 256;
    float shownBatch[batchSize];
    int batched = 0;

    for (int i = 0; i < n; ++i)
    {
        // The law and the dB conversion cost powers: they are worked out again only when their inputs move.
        const float x = crossfade != nullptr && crossfade[i] >= 0.001f ? crossfade[i] : 0.0f;
        if (x != lastCrossfadeX)
        {
            lastCrossfadeX = x;
            lastLawGain = CrossfadeGainLaw::gain(index, x, offset, curve);
        }
        const float g = lastLawGain;
        gainSmoother.setTarget(g);
        const float current = gainSmoother.next();

        if (volume[i] != lastVolumeDb)
        {
            lastVolumeDb = volume[i];
            lastVolumeGain = volume[i] > -100.0f ? std::pow(10.0f, volume[i] / 20.0f) : 0.0f;
        }
        const float v = lastVolumeGain;
        out[i] = current * v;

        const float w = g * v;
        if (i % 100 == 0 || w != lastGainSent)
        {
            shownBatch[batched++] = (2.0f * g - 1.0f) * 0.9f;
            lastGainSent = w;
            if (batched == batchSize)
            {
                gainQueue->writeTo(shownBatch, batched);
                batched = 0;
            }
        }
    }
    if (batched > 0)
        gainQueue->writeTo(shownBatch, batched);
}
