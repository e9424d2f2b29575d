#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

// Filter characters, by the number stored in scenes (menu item id = type + 1).
enum FilterTopologyType : int
{
    CleanSVFType = 0,
    SaturatedSVFType = 1,
    SaturatedStageSVFType = 2,
    UnifiedSVFType = 3,
    OberheimFilterType = 4,
    Korg35FilterType = 5,
    BiquadFilterType = 6,
    SallenKeyFilterType = 7,
    MultiPeakFilterType = 8,
    CombResonatorType = 9,
    AdvancedCombType = 10,
    LadderFilterType = 11,
    ModernLadderFilterType = 12,
    LinearSVFType = 13,
    MetamorphFilterType = 14,
    FormantFilterType = 15,
    MirrorSVFType = 16,
    SkewedMirrorType = 17,
    MorphFilterType = 18,
    numFilterTopologyTypes = 19
};

// Response types; the values are the menu item ids and the values stored in scenes.
enum FilterType : int
{
    LP = 1,
    HP = 2,
    BP = 3,
    Notch = 4,
    LowShelf = 5,
    HighShelf = 6,
    Peak = 7,
    LpBpHp = 9,
    LpNotchHp = 10,
    LsPeakHs = 11
};

// Menu texts of the filter effect and of the EQ band; empty for characters no menu offers.
juce::String getFilterEffectMenuName(int topologyType);
juce::String getEqBandMenuName(int topologyType);

// True for the response types that take the resonance slot as a boost in dB.
inline bool usesShelfParameters(int filterType) noexcept
{
    return filterType == LowShelf || filterType == HighShelf || filterType == Peak || filterType == LsPeakHs;
}

// A single-channel filter character: cutoff, resonance, drive and order in, its own magnitude response out.
class FilterTopology
{
public:
    struct ParamMeta
    {
        juce::String name;
        float minValue = 0.0f, maxValue = 1.0f, defaultValue = 0.0f;
        float skewMidpoint = -1.0f; // negative: a linear control
        juce::String units;
        juce::String tooltip;
    };

    // The shared descriptor rows that the topologies' sets are made of.
    enum class ParamRow
    {
        C1,
        C2,
        C3,
        F1,
        F2,
        R1,
        R2,
        Q1,
        Q2,
        B1,
        B2,
        G1,
        D1,
        D2,
        D3,
        D4,
        D5,
        D6,
        D7,
        S1,
        S2,
        S3,
        S4,
        H1,
        H2,
        H3,
        H4,
        H5,
        P1,
        P2,
        A1,
        A2,
        T1,
        T2,
        O1,
        O2,
        U1,
        U2,
        M1,
        M2,
        N1,
        N2
    };
    static ParamMeta getParamRow(ParamRow row);

    FilterTopology();
    virtual ~FilterTopology() = default;

    FilterTopology(const FilterTopology&) = delete;
    FilterTopology& operator=(const FilterTopology&) = delete;

    virtual void prepare(const juce::dsp::ProcessSpec& spec) = 0;
    virtual void reset() = 0;
    virtual float processSample(float x) = 0;
    virtual void setFilterParams(float cutoff, float resonance, float drive, float order) = 0;
    virtual void computeCoefficients() = 0;
    virtual void updateSlowCoefficients() {}
    virtual void forceFullUpdate() {}
    virtual float getMagnitudeForFrequency(float frequency, float sampleRate) const = 0;
    virtual void setTargetPitch(float) {}
    virtual void setFilterType(FilterType type);
    virtual bool supportsMorphTypes() const { return false; }

    // Filters a run of samples in place. A non-finite output is written as 0 and restarts the instance from
    // silence, so one bad input sample never latches. Topologies override it with guardedLoop over their own
    // processSample called directly, which spares a virtual call per sample.
    virtual void processBlock(float* samples, int numSamples)
    {
        guardedLoop(samples, numSamples, [this](float x) { return processSample(x); });
    }

    // Filters a stereo run: this instance takes the left samples and `right`, its twin of the same class, the
    // right ones. Characters whose samples wait on a long serial solve override it to run both channels in
    // one loop, so the two independent chains overlap.
    virtual void processBlockPair(FilterTopology& right, float* leftSamples, float* rightSamples, int numSamples)
    {
        processBlock(leftSamples, numSamples);
        right.processBlock(rightSamples, numSamples);
    }

    // The descriptor set in force for a response type (shelf set for 5, 6, 7 and 11).
    const ParamMeta& getParamMeta(int index, int forFilterType) const;

    int filterType = LP;
    std::array<float, 8> stageG {}, stageR { 0.707f }, stageGain { 1.0f };
    std::array<double, 7> outputMix {};
    std::array<ParamMeta, 4> paramMeta;
    std::array<ParamMeta, 4> shelfParamMeta;
    float channelSide = 0.0f; // 0 for a left or display instance, 1 for a right one

protected:
    // One output sample of the guarded loops: a finite value is written; anything else writes 0 and
    // restarts the instance from silence.
    static void keepFinite(FilterTopology& instance, float& sample, float y)
    {
        if (std::isfinite(y))
        {
            sample = y;
        }
        else
        {
            sample = 0.0f;
            instance.reset();
        }
    }

    template <typename ProcessSample>
    void guardedLoop(float* samples, int numSamples, ProcessSample&& processOne)
    {
        for (int i = 0; i < numSamples; ++i)
            keepFinite(*this, samples[i], processOne(samples[i]));
    }

    // guardedLoop over a stereo run: processOne(instance, x) runs this instance on the left samples and its
    // twin on the right ones in one loop, so that two serial chains overlap; each channel's arithmetic is
    // what it would be alone.
    template <typename Topology, typename ProcessSample>
    static void guardedPairLoop(Topology& left, Topology& right, float* leftSamples, float* rightSamples,
                                int numSamples, ProcessSample&& processOne)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float yl = processOne(left, leftSamples[i]);
            const float yr = processOne(right, rightSamples[i]);
            keepFinite(left, leftSamples[i], yl);
            keepFinite(right, rightSamples[i], yr);
        }
    }

    void setParamSets(const std::array<ParamRow, 4>& standard, const std::array<ParamRow, 4>& shelf);
};

// Helpers shared by the state-variable family and other topologies.
namespace FilterMath
{
// Integrator gain tan(pi w) of a trapezoidal section for w = f / sampleRate, without a tangent call.
inline float prewarpTan(float w) noexcept
{
    constexpr float pi = juce::MathConstants<float>::pi;
    return pi * w * (1.0f - 0.721125f * w * w) / (1.0f - 4.0f * w * w);
}

// A cutoff limited to the range the analog models and ladders run at: 20 Hz up to 0.48 x sampleRate.
inline float limitCutoff(float cutoff, float sampleRate) noexcept
{
    return cutoff < 20.0f ? 20.0f : std::min(cutoff, 0.48f * sampleRate);
}

// Integrator gain of a limited cutoff, without a tangent call.
inline float prewarpCutoff(float cutoff, float sampleRate) noexcept
{
    return prewarpTan(limitCutoff(cutoff, sampleRate) / sampleRate);
}

// The exact integrator gain of a limited cutoff, for drawing: a curve drawn against it stays true to the
// bilinear map even where the processing's rational tangent drifts.
inline double exactPrewarpCutoff(float cutoff, double sampleRate) noexcept
{
    return std::tan(juce::MathConstants<double>::pi * (double) limitCutoff(cutoff, (float) sampleRate) / sampleRate);
}

// tanh in single precision, within 2e-7 of std::tanh everywhere and at a fraction of its cost: an odd series
// near 0 (where the exponential form would cancel) and 1 - 2 / (1 + e^2|x|) beyond.
inline float fastTanh(float x) noexcept
{
    const float a = std::abs(x);
    if (a < 0.25f)
    {
        const float x2 = x * x;
        return x * (1.0f + x2 * (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f + x2 * (62.0f / 2835.0f)))));
    }
    if (a > 9.0f)
        return std::copysign(1.0f, x); // 1 - tanh(9) is 3e-8
    return std::copysign(1.0f - 2.0f / (1.0f + std::exp(2.0f * a)), x);
}

// Odd rational saturation: follows y for small values, peaks and falls back toward 0 for very large ones.
inline float rationalSoftClip(float y) noexcept
{
    const float y2 = y * y;
    return y * (27.0f + y2) / (27.0f + 9.0f * y2 + y2 * y2);
}

// Section quality factors of Butterworth low-passes of order 2r in row r (1 to 8), ascending; row 0 is zero.
using ButterworthTable = std::array<std::array<float, 8>, 9>;
void fillButterworthQ(ButterworthTable& table);

// Mix rows c0..c6 (input, lp, bp, hp, and the same three times gain - 1) by response type.
std::array<double, 7> fullMixRow(int filterType) noexcept;
std::array<double, 7> basicMixRow(int filterType) noexcept;

// Process-wide 8 x 256 table of x^(1/(r+1)), x from 0.1 to 20: a resonance gain shared out over r+1 sections.
const std::array<std::array<float, 256>, 8>& getNthRootTable();
float lookupNthRoot(float value, int sections) noexcept;

// Order (dB per octave) to sections, boost and bell Q, by response type.
struct SlopeMapping
{
    float stageCount = 1.0f;
    float boostDb = 0.0f;
    float peakQ = 0.707f;
    bool takesResonanceAsBoost = false;
};
SlopeMapping mapSlope(float order, float resonance, int filterType) noexcept;

// Quality factor of a bell: the slope's peak Q widened for a boost and narrowed for a cut.
inline float bellQ(float peakQ, float boostDb) noexcept
{
    const float a = std::pow(10.0f, std::abs(boostDb) * 0.025f);
    return boostDb > 0.0f ? peakQ * a : (boostDb < 0.0f ? peakQ / a : peakQ);
}

// A cascade of up to eight trapezoidal sections with a fractional section count.
struct SectionLayout
{
    int activeSections = 1;
    std::array<float, 8> q {};
    std::array<float, 8> wet {};
};
SectionLayout layoutSections(float stageCount, const ButterworthTable& butterworthQ) noexcept;

// Drawn magnitude of a cascade of trapezoidal state-variable sections mixed by a mix row; fixedG > 0 draws
// every section at that integrator gain in place of its own.
struct SectionResponse
{
    const std::array<double, 7>& mix;
    const std::array<float, 8>& g;
    const std::array<float, 8>& r;
    const std::array<float, 8>& wet;
    const std::array<float, 8>& gain;
};
float sectionCascadeMagnitude(const SectionResponse& sections, float frequency, float sampleRate,
                              float fixedG = 0.0f) noexcept;
} // namespace FilterMath
