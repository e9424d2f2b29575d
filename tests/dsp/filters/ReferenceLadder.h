/*
 * Computes a four-pole ladder one sample at a time, solving its feedback loop within the sample
 * instead of delaying it. The constructor fixes the gains; process then drives and dithers the
 * input, solves for the fourth pole's output, runs the four poles from the result and mixes them
 * into the chosen response. The pole states and the noise seed carry over between calls, so
 * samples must arrive in order and a fresh run needs a new instance.
 */
#pragma once

#include "dsp/filters/FilterTopology.h"

#include <algorithm>
#include <cmath>

// The ladder's per-sample algorithm written the plain way, stage after stage and every Newton step taken as
// described (the vintage ladder always four, the modern one until its stop rules), with no shortcut of the
// kind the real class takes for speed. It is the yardstick those shortcuts are checked against.
struct ReferenceLadder
{
    ReferenceLadder(bool isModern, double rate, int type, float cutoff, float res, float drive, float order)
        : modern(isModern), c(FilterMath::basicMixRow(type)), filterType(type)
    {
        // For shelf types the resonance slot is a boost in dB (12 gives a gain of 3.98) and order
        // 0 to 100 maps to 1 to 4 poles. Other types count 12 dB a pole, so 30 gives 2.5.
        if (usesShelfParameters(type))
        {
            shelfGain = std::pow(10.0f, res / 20.0f);
            resonance = 0.707f;
            poles = 1.0f + 3.0f * order / 100.0f;
        }
        else
        {
            resonance = res;
            poles = order / 12.0f;
        }
        driveGain = 1.0f + (modern ? 19.0f : 9.0f) * drive / 100.0f;
        g = FilterMath::prewarpCutoff(cutoff, (float) rate);
    }

    float process(float input)
    {
        const double x = input;
        using FilterMath::rationalSoftClip;
        const float r = 0.1f * resonance;
        // Feedback grows with the square of resonance: at 10 it is 3 or 3.75, below the 4 at which
        // a linear four-pole ladder oscillates.
        const float k = (modern ? 3.0f : 3.75f) * r * r;
        const double gd = g, a = gd / (1.0 + gd), loopGain = a * a * a * a;
        const double xs = 0.75 * (double) rationalSoftClip(driveGain * input);

        // The unsigned product wraps by design, and n lies between -0.5 and 0.5. With silent input
        // only the tiny term scaled by k is left.
        seed = seed * 1103515245u + 12345u;
        const double n = (double) (seed & 0x7fffffffu) / (modern ? 2147483647.0 : 2147483648.0) - 0.5;
        const double xn = xs + n * (1e-6 * (double) k + (1.0 + 0.2 * (double) driveGain) * std::abs(xs) * 1e-5);

        if (modern && ! (std::isfinite(z[0]) && std::isfinite(z[1]) && std::isfinite(z[2]) && std::isfinite(z[3])))
            std::fill(std::begin(z), std::end(z), 0.0);

        // s0 is what the fourth pole would give with no input this sample. The solver starts there
        // and adds loopGain times the loop input.
        const double y10 = z[0] / (1.0 + gd), y20 = (gd * y10 + z[1]) / (1.0 + gd);
        const double y30 = (gd * y20 + z[2]) / (1.0 + gd), s0 = (gd * y30 + z[3]) / (1.0 + gd);

        const double kd = k;
        auto clip = [&](double y) {
            const double t = std::clamp(kd * y, -20.0, 20.0);
            return t * (27.0 + t * t) / (27.0 + 9.0 * t * t + t * t * t * t);
        };
        auto residual = [&](double y) { return y - s0 - loopGain * (xn - clip(y)); };
        double y = s0, f = residual(y);
        // The sign of the residual at s0 decides which side of it the bracket of width 2 covers.
        double lo = f >= 0.0 ? s0 - 2.0 : s0, hi = f >= 0.0 ? s0 : s0 + 2.0;
        for (int step = 0; step < (modern ? 16 : 4); ++step)
        {
            if (step > 0)
                f = residual(y);
            if (modern && std::abs(f) < 1e-7)
                break;
            (f >= 0.0 ? hi : lo) = y;
            if (modern && hi - lo < 1e-10)
                break;
            const double s = clip(y);
            double slope = 1.0 + loopGain * kd * (1.0 - s * s);
            if (std::abs(slope) < 1e-6)
                slope = slope >= 0.0 ? 1e-6 : -1e-6;
            // A Newton step moves at most 0.25, and one that leaves the bracket is replaced by its
            // midpoint.
            y -= std::clamp(f / slope, -0.25, 0.25);
            if (y < lo || y > hi)
                y = 0.5 * (lo + hi);
        }
        if (! std::isfinite(y))
            y = s0;

        // The solved y is used only for the feedback; all four poles are then computed in turn
        // from u and the old states.
        const double u = xn - (double) rationalSoftClip((float) (kd * y));
        const double y1 = (gd * u + z[0]) / (1.0 + gd), y2 = (gd * y1 + z[1]) / (1.0 + gd);
        const double y3 = (gd * y2 + z[2]) / (1.0 + gd), y4 = (gd * y3 + z[3]) / (1.0 + gd);
        const double ys[] = { y1, y2, y3, y4 };
        // This is the trapezoidal state update with a slight leak. It must follow all four
        // outputs, which still need the old z.
        for (int i = 0; i < 4; ++i)
            z[i] = 0.999999 * (2.0 * ys[i] - z[i]);

        // hp4 carries the binomial weights of four high-pass poles. bp4 is two low-pass and two
        // high-pass poles, each pair giving 1/2 at the cutoff, so the factor 4 brings it back to
        // unity.
        const double hp4 = u - 4.0 * y1 + 6.0 * y2 - 4.0 * y3 + y4, bp4 = 4.0 * y2 - 8.0 * y3 + 4.0 * y4;
        const double gm = (double) shelfGain - 1.0;
        double out;
        if (usesShelfParameters(filterType))
        {
            // One pole gives t = 0 and four give t = 1. A boost of 0 dB makes gm zero, which
            // leaves the input unchanged.
            const double t = ((double) poles - 1.0) / 3.0;
            out = x
                  + gm
                        * (c[4] * (y1 * (1.0 - t) + y4 * t) + c[6] * ((x - y1) * (1.0 - t) + hp4 * t)
                           + c[5] * (2.0 * (y1 - y2) * (1.0 - t) + bp4 * t));
        }
        else
        {
            // m[i] is the output with i poles; types other than HP and BP keep the low-pass taps
            // for one to three.
            double m[5] = { 0.0, y1, y2, y3, 0.0 };
            if (filterType == HP)
            {
                m[1] = u - y1;
                m[2] = u - 2.0 * y1 + y2;
                m[3] = u - 3.0 * y1 + 3.0 * y2 - y3;
            }
            else if (filterType == BP)
            {
                m[1] = m[2] = 2.0 * (y1 - y2);
                m[3] = 4.0 * (y2 - y3);
            }
            m[4] = c[0] * x + (c[1] + c[4] * gm) * y4 + (c[2] + c[5] * gm) * bp4 + (c[3] + c[6] * gm) * hp4;
            if (modern)
            {
                // 2.5 poles blend m[2] and m[3] equally. At 4, i stays at 3 and fr becomes 1,
                // which selects m[4] without reading past the array.
                const int i = std::clamp((int) poles, 1, 3);
                const float fr = poles >= 4.0f ? 1.0f : poles - (float) i;
                out = (float) m[i] * (1.0f - fr) + (float) m[i + 1] * fr;
            }
            else
            {
                const double pc = std::clamp((double) poles, 1.0, 4.0);
                out = 0.0;
                for (int i = 1; i < 5; ++i)
                    out += std::max(1.0 - std::abs(pc - i), 0.0) * m[i];
            }
        }
        // Makes up for the passband loss of the feedback, which is a factor of 1 + k for small
        // signals.
        if (modern)
            out = (float) out * (1.0f + k);
        return std::isfinite(out) ? (float) out : 0.0f;
    }

    bool modern;
    // Weights for the dry input, then low, band and high, then the same three again scaled by the
    // boost.
    std::array<double, 7> c;
    int filterType;
    float resonance = 0.707f, poles = 1.0f, shelfGain = 1.0f, driveGain = 1.0f, g = 0.0f;
    double z[4] {};
    // A fixed start value gives each instance the same noise sequence.
    juce::uint32 seed = 987654321u;
};
