#pragma once

#include "effects/dynamics/CrossoverStage.h"

// A Butterworth state-variable section of the four-band equaliser's crossover tree. Its corner is held to
// 20 Hz .. 0.45 of the rate, so no parameter, rate or smoother overshoot can make it unstable; the three
// sections of one crossover point share one tangent (setCoefficient).
class CrossoverSVF : public CrossoverStage
{
public:
    static constexpr float R = 0.70710677f; // damping; 2R = CrossoverStage::damping

    static constexpr float lowestCutoff = 20.0f;

    float coefficientFor(float hz) const noexcept
    {
        return CrossoverStage::coefficientFor(hz < lowestCutoff || std::isnan(hz) ? lowestCutoff : hz);
    }
    void setCutoff(float hz) noexcept { setCoefficient(coefficientFor(hz)); }
};
