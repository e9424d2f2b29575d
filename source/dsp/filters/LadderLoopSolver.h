#pragma once

#include "dsp/filters/SolverLanes.h"

#include <cmath>

// The ladder's per-sample solve of y = zeroInput + A (in - clip(k y)) for its output y, written once over a
// lane type: ScalarLanes solves one channel, PairLanes (where the compiler has vector types) two channels in
// the two lanes of one register. Each lane does exactly the arithmetic of the scalar solve, in the same order,
// so a channel's output does not depend on whether it ran alone or beside its twin.
//
// With t = k y clamped to +/-20, the clip is N / D, N = t (27 + t^2), D = 27 + 9 t^2 + t^4 >= 27. The residual
// f = y - zeroInput - A (in - N / D) has the sign of F = (y - zeroInput - A in) D + A N, and the Newton step
// f / (1 + A k (1 - (N / D)^2)) is F D / (D^2 + A k (D^2 - N^2)): one division per step, on the path every
// sample waits on. The clip never reaches 1 in size, so that denominator is at least D^2 and needs no guard.
//
// Vintage (not Modern): at most four steps, the last residual left unevaluated; a lane stops earlier once a
// step is smaller than `settledStep`, the size below which the steps still to come could move y by no more
// than 1e-8 in all. Modern: up to 16 steps, stopping when |f| < 1e-7 or the bracket is narrower than 1e-10.
struct LadderLoopSolver
{
    using ScalarLanes = SolverLanes::ScalarLanes;
#if defined(__GNUC__) && defined(__SSE2__)
    using PairLanes = SolverLanes::PairLanes;
#endif
    static constexpr bool hasPairLanes = SolverLanes::hasPairLanes;

    template <bool Modern, typename Lanes>
    static typename Lanes::Value solve(typename Lanes::Value zeroInput, typename Lanes::Value in,
                                       typename Lanes::Value loopGain, typename Lanes::Value k,
                                       typename Lanes::Value settledStep) noexcept
    {
        using V = typename Lanes::Value;
        using M = typename Lanes::Mask;
        const V offset = zeroInput + loopGain * in;
        const V lk = loopGain * k, one = Lanes::broadcast(1.0), slopeScale = one + lk;
        const V limit = Lanes::broadcast(20.0), stepLimit = Lanes::broadcast(0.25);
        const V c27 = Lanes::broadcast(27.0), c9 = Lanes::broadcast(9.0), two = Lanes::broadcast(2.0);
        const V c27s = c27 * slopeScale, c9s = c9 * slopeScale;

        // The clamps hardly ever act, so a predicted branch keeps them off the chain every sample waits on.
        // The step's denominator D^2 + A k (D^2 - N^2) is formed as D (1 + A k) D - A k N^2, with (1 + A k) D
        // built beside D rather than after it.
        V numerator = Lanes::broadcast(0.0), denominator = one, scaledDenominator = one;
        auto residual = [&](V y) {
            V t = k * y;
            if (! Lanes::none(Lanes::less(limit, Lanes::abs(t))))
                t = Lanes::clamp(t, limit);
            const V t2 = t * t;
            numerator = t * (c27 + t2);
            denominator = c27 + t2 * (c9 + t2);
            scaledDenominator = c27s + t2 * (c9s + slopeScale * t2);
            return (y - offset) * denominator + loopGain * numerator;
        };

        constexpr int maxSteps = Modern ? 16 : 4;
        V y = zeroInput, lo = zeroInput - two, hi = zeroInput + two;
        V f = residual(y);
        M running = Lanes::allLanes();
        for (int step = 0; step < maxSteps; ++step)
        {
            if constexpr (Modern)
            {
                running = Lanes::andNot(running, Lanes::less(Lanes::abs(f), Lanes::broadcast(1e-7) * denominator));
                if (Lanes::none(running))
                    break;
            }

            // Selects rather than a branch: the residual's sign follows the signal and would mispredict.
            const M above = Lanes::atLeast(f, Lanes::broadcast(0.0));
            hi = Lanes::select(Lanes::both(running, above), y, hi);
            lo = Lanes::select(Lanes::andNot(running, above), y, lo);
            if constexpr (Modern)
            {
                running = Lanes::andNot(running, Lanes::less(hi - lo, Lanes::broadcast(1e-10)));
                if (Lanes::none(running))
                    break;
            }

            V delta = f * denominator / (denominator * scaledDenominator - lk * (numerator * numerator));
            if (! Lanes::none(Lanes::less(stepLimit, Lanes::abs(delta))))
                delta = Lanes::clamp(delta, stepLimit);
            V next = y - delta;
            const M outside = Lanes::either(Lanes::less(next, lo), Lanes::less(hi, next));
            if (! Lanes::none(outside))
                next = Lanes::select(outside, Lanes::broadcast(0.5) * (lo + hi), next);

            if constexpr (Modern)
            {
                y = Lanes::select(running, next, y);
            }
            else
            {
                const M settled = Lanes::lessOrEqual(Lanes::abs(next - y), settledStep);
                y = Lanes::select(running, next, y);
                running = Lanes::andNot(running, settled);
                if (step + 1 == maxSteps || Lanes::none(running)) // the last residual would go unused
                    break;
            }
            f = residual(y);
        }
        return Lanes::select(Lanes::isFinite(y), y, zeroInput);
    }
};
