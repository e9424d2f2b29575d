#pragma once

#include <array>

// Smooths the jumps and corners that hard sync makes: each queued correction plays the band-limited step
// kernel scaled by the jump, and the ramp kernel scaled by the slope change, from the jump's exact time
// on, across as many blocks as the kernel lasts. Audio thread only; no allocation.
class SyncCorrector
{
public:
    static constexpr int numSlots = 128;

    // time: samples from the start of the next processed block (may lie just before it); level: the
    // fractional band-limit level of the step tables; per channel the jump (before minus after) and the
    // slope change (before minus after, per sample).
    void add(double time, float level, const float (&step)[2], const float (&slopeChange)[2]);

    // Adds the running corrections to one block; a one-channel caller passes the same pointer twice.
    void process(float* left, float* right, int numSamples);

    int getNumActive() const noexcept;
    void reset() noexcept { slots.fill({}); }

private:
    struct Slot
    {
        bool active = false;
        double delay = 0.0;     // jump time in samples from the block start
        double position = -1.0; // kernel position once started, negative before
        float stepGain[2] {}, rampGain[2] {};
        float level = 0.0f;
        float rampScale = 1.0f; // makes the blended ramp kernel peak at 1

        bool isPending() const noexcept { return active && position < 0.0; }
    };

    Slot& takeSlot();

    std::array<Slot, numSlots> slots;
};
