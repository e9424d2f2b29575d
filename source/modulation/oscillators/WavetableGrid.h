#pragma once

#include <memory>

// One named wavetable: numLevels band-limit levels (0 = widest band) of `rows` one-cycle rows of `samples`
// samples each, level-major. Readers use the table only once `ready` is set.
struct WavetableGrid
{
    static constexpr int numLevels = 11;

    std::unique_ptr<float[]> data;
    // Per row, the mean that the band limiting took out of it: a control signal adds it back, so that a
    // skewed shape keeps its own range (audio reads leave it out).
    std::unique_ptr<float[]> rowMeans;
    int samples = 0;
    int rows = 0;
    bool ready = false; // written before the grid is published and never after

    float getRowMean(int row) const noexcept { return rowMeans != nullptr ? rowMeans[row] : 0.0f; }

    const float* getRow(int level, int row) const noexcept
    {
        return data.get() + ((size_t) level * (size_t) rows + (size_t) row) * (size_t) samples;
    }

    float* getRow(int level, int row) noexcept
    {
        return data.get() + ((size_t) level * (size_t) rows + (size_t) row) * (size_t) samples;
    }

    void allocate(int rowsPerLevel, int samplesPerRow)
    {
        rows = rowsPerLevel;
        samples = samplesPerRow;
        data.reset(new float[(size_t) numLevels * (size_t) rows * (size_t) samples]());
        rowMeans.reset(new float[(size_t) rows]());
    }
};
