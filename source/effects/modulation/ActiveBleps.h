#pragma once

#include "modulation/oscillators/BlepTable.h"

#include <array>

// The two band-limited step corrections of a hard-synced LFO: each one waits for its fractional start in
// the block, then adds its blended kernel, read at the LFO's read step, into the output until the kernel
// runs out. Audio thread only; nothing here allocates.
// Kernels are cut to maxKernelLength samples and faded over the last tenth of what is kept.
class ActiveBleps
{
public:
    static constexpr int numSlots = 2;
    static constexpr int maxKernelLength = 4096;

    struct Slot
    {
        double position = -1.0;     // samples from the block start; 0 or more while pending
        double readPosition = -1.0; // place in the kernel; 0 or more while running
        float stepHeight0 = 0.0f, stepHeight1 = 0.0f;
        float slopeHeight0 = 0.0f, slopeHeight1 = 0.0f;
        float depth = 0.0f; // fractional kernel level

        bool isPending() const noexcept { return position >= 0.0 && readPosition < 0.0; }
        bool isRunning() const noexcept { return readPosition >= 0.0; }
        bool isIdle() const noexcept { return position < 0.0 && readPosition < 0.0; }
        void makeIdle() noexcept { position = readPosition = -1.0; }
    };

    // The kernels of the process-wide table, or stand-ins of a test (numLevels of them, kept alive by it).
    explicit ActiveBleps(const BlepTable::BlepLevel* levels = nullptr, int numLevels = BlepTable::numLevels);

    void reset() noexcept;
    void setReadStep(double kernelSamplesPerOutputSample) noexcept { readStep = kernelSamplesPerOutputSample; }
    double getReadStep() const noexcept { return readStep; }

    // Merges with a pending correction at (almost) the same place, else takes an idle slot or replaces the
    // one that started first.
    void push(float position, float stepHeight0, float stepHeight1, float slopeHeight0, float slopeHeight1,
              float depth) noexcept;

    // Adds every active correction into the channels (the same pointer twice for one channel).
    void apply(float* channel0, float* channel1, int numSamples) noexcept;

    const Slot& getSlot(int index) const noexcept { return slots[(size_t) index]; }

private:
    // The blended, faded kernels of one slot's two levels. Kernel samples are blended where they are read,
    // so that a slow correction, which reads a few kernel samples per block, costs a few blends.
    struct Kernel
    {
        const float *stepLow = nullptr, *stepHigh = nullptr, *slopeLow = nullptr, *slopeHigh = nullptr;
        float t = 0.0f, slopeScale = 1.0f;
        int length = 0, fadeStart = 0;

        float fade(int i) const noexcept;
        float step(int i) const noexcept;
        float slope(int i) const noexcept;
    };

    // Length 0 when the slot cannot run.
    Kernel kernelFor(const Slot& slot) const noexcept;
    void render(Slot& slot, float* channel0, float* channel1, int numSamples) noexcept;

    const BlepTable::BlepLevel* levels;
    int numLevels;
    std::array<Slot, numSlots> slots;
    double readStep = 1.0;
};
