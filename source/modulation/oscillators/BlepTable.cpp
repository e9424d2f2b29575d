/*
 * Builds the shared step and ramp tables, one level per limiting frequency, from kernels that
 * MinBlepGenerator stretches. The constructor runs once, inside the first get(), and nothing
 * changes the table afterwards. Within a level the order matters: the step is faded first, because
 * the ramp is summed from the faded samples.
 */
#include "modulation/oscillators/BlepTable.h"

#include "modulation/oscillators/MinBlepGenerator.h"

// Level 3 is 0.112 rather than 0.1125; the later ones halve from it. Level 10 is clamped to 0.001.
const float BlepTable::limitingFreqs[numLevels] = { 0.9f,   0.45f,  0.225f,  0.112f,   0.056f,   0.028f,
                                                    0.014f, 0.007f, 0.0035f, 0.00175f, 0.000875f };

const BlepTable& BlepTable::get()
{
    static const BlepTable table; // thread-safe static initialisation
    return table;
}

BlepTable::BlepTable()
{
    for (int i = 0; i < numLevels; ++i)
    {
        MinBlepGenerator generator;
        // The ratio goes in first, since setLimitingFreq stretches the kernel at once with
        // whatever ratio it finds. Level 0 gives 161 / (0.9 * 0.5 * 4), cut to 89 samples.
        generator.setRatio(4.0f);
        generator.setLimitingFreq(limitingFreqs[i]);

        const auto& kernel = generator.getKernel();
        const int length = kernel.getNumSamples();
        if (length < 1)
            continue;

        auto& level = levels[i];
        level.length = length;
        level.step.reset(new float[(size_t) length]);
        level.ramp.reset(new float[(size_t) length]);
        float* step = level.step.get();
        float* ramp = level.ramp.get();

        // Fading the last tenth makes a truncated kernel end without a jump of its own.
        const int fadeStart = (int) ((float) length * 0.9f);
        for (int k = 0; k < length; ++k)
        {
            const float fade = k < fadeStart ? 1.0f : 1.0f - (float) (k - fadeStart) / (float) (length - fadeStart);
            step[k] = kernel.getSample(0, k) * fade;
        }

        ramp[0] = 0.0f;
        for (int k = 1; k < length; ++k)
            ramp[k] = ramp[k - 1] + 0.5f * (step[k - 1] + step[k]);

        // Taking off a straight line from 0 to end brings the last sample to 0. A single sample is
        // left alone, as length - 1 would divide by zero.
        if (length > 1)
        {
            const float end = ramp[length - 1];
            for (int k = 0; k < length; ++k)
                ramp[k] -= end * (float) k / (float) (length - 1);
        }
    }
}
