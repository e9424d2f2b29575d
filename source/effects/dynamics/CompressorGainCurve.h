#pragma once

// The compressor's static curve applied to a block of detector envelopes at once: each envelope becomes the
// linear gain the curve asks for. One mode, threshold, ratio and knee serve the whole block, so the curve
// runs without branches, four envelopes at a time where the processor offers SSE2.
//
// Where the curve is flat (below the knee in the modes that act above the threshold, above it in the others,
// everywhere in an unknown mode) and for an envelope that is not a number, the gain is exactly 1.
class CompressorGainCurve
{
public:
    // knee is the knee's half-width in dB; the two levels are the curve's output at the knee's ends.
    CompressorGainCurve(int mode, float threshold, float ratio, float knee, float kneeStartLevel,
                        float kneeEndLevel) noexcept;

    void apply(const float* envelopes, float* gains, int n) const noexcept;

    // The same for one envelope, through the library's logarithm and exponential.
    float gainFor(float envelope) const noexcept;

    // The curve in dB (positive values attenuate) for a level x in dB: the hard curve of the mode, and within
    // the knee the quadratic Bezier through its ends and the threshold.
    static float curveDb(int mode, float x, float threshold, float ratio, float knee, float kneeStartLevel,
                         float kneeEndLevel) noexcept;

private:
    int mode;
    float threshold, ratio, knee, kneeStartLevel, kneeEndLevel;
    float flatBelow, flatAbove;
    bool actsAbove;
};
