/*
 * Supplies the constant data and stateless maths behind the filter topologies: parameter
 * descriptions, menu names, and the conversion of a slope setting into a cascade of two-pole
 * sections. A topology holds two sets of four parameter descriptions, and the filter type decides
 * which set is reported. On the maths side, `mapSlope` turns the slope into a fractional stage
 * count, `layoutSections` turns such a count into a Q and a wet amount per section, and
 * `sectionCascadeMagnitude` evaluates a cascade described in those terms. The mix rows use the
 * seven-column layout that the magnitude function reads, so both must change together.
 */
#include "dsp/filters/FilterTopology.h"

#include <cmath>
#include <complex>

namespace
{
// These four texts each serve more than one row of `rowDefs`, so an edit here changes several
// tooltips.
const char* const cutoffTip = "Cutoff Frequency\nDetermines the center frequency of the filter. Lower values sound "
                              "darker, higher values brighter.";
const char* const shelfCutoffTip = "Cutoff Frequency\nDetermines the center frequency of the shelving filter.";
const char* const shelfDriveTip = "Drive\nAdds analog-style saturation to the shelving filter.";
const char* const slopeTip =
    "Slope\nControls the steepness of the filter roll-off. Higher values provide sharper attenuation.";

// Holds bare pointers to string literals, which live as long as the program; `getParamRow` turns a
// row into the `ParamMeta` handed out.
struct RowDef
{
    const char* name;
    float minValue, maxValue, defaultValue, skew;
    const char* units;
    const char* tooltip;
};

// Indexed by FilterTopology::ParamRow.
const RowDef rowDefs[] = {
    { "Cutoff", 20, 20000, 1000, 2000, "Hz", cutoffTip },
    { "Cutoff", 20, 20000, 1000, 2000, "Hz", shelfCutoffTip },
    { "Cutoff", 20, 20000, 440, 2000, "Hz",
      "Cutoff Frequency\nDetermines the fundamental pitch of the comb resonator." },
    { "Freq", 20, 20000, 1000, 2000, "Hz", cutoffTip },
    { "Freq", 20, 20000, 1000, 2000, "Hz", shelfCutoffTip },
    { "Res", 0.01f, 10, 0.707f, 2, "",
      "Resonance\nEmphasizes frequencies around the cutoff. Higher values create a more pronounced peak that can "
      "self-oscillate." },
    { "Res", 0.1f, 20, 1, 2, "",
      "Resonance\nControls the feedback amount of the comb filter. Higher values create longer, more pronounced "
      "ringing." },
    { "Q", 0.01f, 10, 0.707f, 2, "",
      "Q Factor\nControls the sharpness of the filter resonance. Higher Q creates a more pronounced peak at the "
      "cutoff." },
    { "Q", 0.01f, 10, 0.707f, 2, "", "Q Factor\nControls the sharpness of the shelving resonance." },
    { "Boost", -24, 24, 0, 0, "dB",
      "Boost/Cut\nShelving boost or cut at the cutoff frequency. Positive values amplify, negative values attenuate." },
    { "Boost", -24, 24, 0, 0, "dB", "Boost/Cut\nShelving boost or cut at the cutoff frequency." },
    { "Gain", -24, 24, 0, 0, "dB",
      "Gain\nAdjusts the output level of the filter. Positive values boost, negative values cut." },
    { "Drive", 0, 100, 0, -1, "%",
      "Drive\nAdds saturation and harmonic distortion to the filter output. Higher values increase warmth and grit." },
    { "Drive", 0, 100, 25, 50, "%",
      "Drive\nAdds analog-style saturation with randomized component tolerances for a rich, organic character." },
    { "Drive", 0, 100, 25, -1, "%", shelfDriveTip },
    { "Drive", 0, 100, 25, -1, "%",
      "Drive\nAdds analog-style saturation to each filter stage. Higher values deliver progressively warmer, grittier "
      "tone." },
    { "Drive", 0, 100, 20, -1, "%", shelfDriveTip },
    { "Drive", 0, 100, 50, -1, "%",
      "Drive\nAdds saturation to the comb feedback path. Higher values warm up the resonance." },
    { "Drive", 0, 100, 50, -1, "%",
      "Drive\nSaturates the ladder filter stages. Higher values add analog-style warmth and compression." },
    { "Slope", 12, 96, 12, -1, "dB",
      "Slope\nControls the steepness of the filter roll-off. Higher values provide sharper attenuation beyond the "
      "cutoff frequency." },
    { "Slope", 12, 96, 12, -1, "dB", slopeTip },
    { "Slope", 12, 96, 12, -1, "dB", "Slope\nControls the steepness of the shelving filter roll-off." },
    { "Slope", 12, 48, 12, -1, "dB", slopeTip },
    { "Shape", 0, 100, 0, -1, "%",
      "Shape\nAdjusts the contour of the shelving curve. Higher values create a steeper transition around the "
      "cutoff." },
    { "Shape", 0, 100, 0, -1, "%",
      "Shape\nAdjusts the contour of the shelving curve. Higher values create a steeper transition." },
    { "Shape", 0, 100, 50, -1, "%", "Shape\nAdjusts the contour of the shelving curve." },
    { "Shape", 0, 100, 50, -1, "%",
      "Shape\nAdjusts the shelving response curve. Higher values create a steeper transition around the cutoff." },
    { "Shape", 0.01f, 10, 1, 2, "",
      "Shape\nAdjusts the feedback structure of the comb. Higher values create more complex, ring-modulated "
      "textures." },
    { "Spread", 0, 100, 0, -1, "%",
      "Spread\nStereo filter spread. Higher values create a wider stereo image by offsetting the cutoff between left "
      "and right channels." },
    { "Spread", 0, 100, 0, -1, "%", "Spread\nStereo filter spread for the shelving filter." },
    { "Saturation", 0, 100, 50, -1, "%",
      "Saturation\nControls the intensity of the input waveshaper. Higher values produce more aggressive harmonic "
      "content." },
    { "Saturation", 0, 100, 50, -1, "%",
      "Saturation\nControls the intensity of the input waveshaper for the shelving filter." },
    { "Brightness", 0, 100, 100, -1, "%",
      "Brightness\nFilters the high-frequency content of the comb feedback. Lower values darken the resonance." },
    { "Brightness", 0, 100, 100, -1, "%", "Brightness\nFilters the high-frequency content of the comb feedback." },
    { "Tone", 0, 100, 66, -1, "%",
      "Tone\nControls the tonal character of the comb filter. Higher values brighten the metallic resonance." },
    { "Tone", 0, 100, 66, -1, "%", "Tone\nControls the tonal character of the comb filter in shelf mode." },
    { "Tuning", 0, 10, 1, -1, "",
      "Tuning\nFine-tunes the pitch of the comb resonators. Useful for dialing in specific harmonic relationships." },
    { "Tuning", 0, 10, 1, -1, "", "Tuning\nFine-tunes the pitch of the comb resonators." },
    { "Center", 25, 75, 50, -1, "%",
      "Mirror Center\nShifts the spectral mirror point. Lower values move it toward the bass, higher values toward the "
      "treble." },
    { "Center", 25, 75, 50, -1, "%", "Mirror Center\nShifts the spectral mirror point for the shelving filter." },
    { "Morph", 0, 100, 0, -1, "%",
      "Morph\nBlends between filter modes. Low values lean toward LP, middle toward BP, high values toward HP." },
    { "Morph", 0, 100, 0, -1, "%",
      "Morph\nBlends between shelving modes. Low values lean toward LS, middle toward Peak, high values toward HS." },
};
// Catches a missing or extra row, but not two rows in the wrong order. It also relies on `N2`
// staying the last enumerator.
static_assert(std::size(rowDefs) == static_cast<size_t>(FilterTopology::ParamRow::N2) + 1);

// Both name tables are indexed by topology number and may name one number differently: 7 is
// "Harsh" here and "Dark" in `eqBandNames`. The array size is fixed, so leaving out an entry would
// still compile, shift the later names and leave a null pointer at the end.
const char* const filterEffectNames[numFilterTopologyTypes] = {
    "",         "Analog",         "Warm",       "",      "",          "",        "",       "Harsh", "Harmonic", "",
    "Metallic", "Vintage Ladder", "Fat Ladder", "Clean", "Metamorph", "Formant", "Mirror", "",      "Morph"
};
const char* const eqBandNames[numFilterTopologyTypes] = {
    "",      "Analog",         "Warm",          "",       "",          "",        "",       "Dark", "Chord", "Comb",
    "Robot", "Vintage Ladder", "Modern Ladder", "Modern", "Metamorph", "Formant", "Mirror", "",     ""
};

// Taking the array by reference makes the compiler insist on a full-length table. A number outside
// the table gives an empty string.
juce::String nameFrom(const char* const (&names)[numFilterTopologyTypes], int type)
{
    return type >= 0 && type < numFilterTopologyTypes ? juce::String(names[type]) : juce::String();
}
} // namespace

juce::String getFilterEffectMenuName(int topologyType) { return nameFrom(filterEffectNames, topologyType); }
juce::String getEqBandMenuName(int topologyType) { return nameFrom(eqBandNames, topologyType); }

//==============================================================================
FilterTopology::ParamMeta FilterTopology::getParamRow(ParamRow row)
{
    const auto& d = rowDefs[static_cast<size_t>(row)];
    return { d.name, d.minValue, d.maxValue, d.defaultValue, d.skew, d.units, d.tooltip };
}

FilterTopology::FilterTopology()
{
    using R = ParamRow;
    // Starting sets: the first is reported for ordinary filter types, the second for those that
    // `usesShelfParameters` accepts.
    setParamSets({ R::C1, R::R1, R::D1, R::S1 }, { R::C2, R::B1, R::H1, R::S3 });
}

void FilterTopology::setParamSets(const std::array<ParamRow, 4>& standard, const std::array<ParamRow, 4>& shelf)
{
    for (size_t i = 0; i < 4; ++i)
    {
        paramMeta[i] = getParamRow(standard[i]);
        shelfParamMeta[i] = getParamRow(shelf[i]);
    }
}

// The type is stored first so that `computeCoefficients` already sees it. The coefficients are
// recomputed even if the type did not change.
void FilterTopology::setFilterType(FilterType type)
{
    filterType = type;
    computeCoefficients();
}

// The answer depends on the type passed in, not on the stored `filterType`. An index outside 0 ..
// 3 is clamped, so 7 returns the fourth entry. The reference points into this object and changes
// with the next `setParamSets`.
const FilterTopology::ParamMeta& FilterTopology::getParamMeta(int index, int forFilterType) const
{
    const auto& set = usesShelfParameters(forFilterType) ? shelfParamMeta : paramMeta;
    return set[static_cast<size_t>(juce::jlimit(0, 3, index))];
}

//==============================================================================
namespace FilterMath
{
// Row r holds the Q values of the r two-pole sections that form a Butterworth filter of order 2r,
// rising with k. Row 1 is 0.707; row 2 is 0.541 and 1.307. Row 0 and the unused tail of each row
// stay zero.
void fillButterworthQ(ButterworthTable& table)
{
    for (auto& row : table)
        row.fill(0.0f);

    // The largest angle, (2r - 1) * pi / (4r), stays below pi / 2, so the cosine never reaches
    // zero.
    for (int r = 1; r <= 8; ++r)
        for (int k = 0; k < r; ++k)
            table[(size_t) r][(size_t) k] =
                1.0f / (2.0f * std::cos((float) (2 * k + 1) * juce::MathConstants<float>::pi / (4.0f * (float) r)));
}

// Columns: 0 is the dry input; 1, 2 and 3 are the low, band and high outputs at fixed level; 4, 5
// and 6 are the same outputs scaled by gain - 1. A low shelf is thus input + (gain - 1) * low,
// which gives the full gain at the bottom and 1 at the top. Unlisted types get the low-pass row.
std::array<double, 7> basicMixRow(int filterType) noexcept
{
    switch (filterType)
    {
        case HP: return { 0, 0, 0, 1, 0, 0, 0 };
        case BP: return { 0, 0, 1, 0, 0, 0, 0 };
        case Notch: return { 0, 1, 0, 1, 0, 0, 0 };
        case LowShelf: return { 1, 0, 0, 0, 1, 0, 0 };
        case HighShelf: return { 1, 0, 0, 0, 0, 0, 1 };
        case Peak: return { 1, 0, 0, 0, 0, 1, 0 };
        default: return { 0, 1, 0, 0, 0, 0, 0 };
    }
}

std::array<double, 7> fullMixRow(int filterType) noexcept
{
    switch (filterType)
    {
        // At the cutoff the low and high parts cancel and the band part gives 1; far from it,
        // either side settles at 0.5.
        case LpBpHp: return { 0, 0.5, 1, 0.5, 0, 0, 0 };
        case LpNotchHp: return { 0, 1, 0, 1, 0, 0, 0 };
        // The three outputs of a section sum to its input, so this row gives the plain gain at
        // every frequency.
        case LsPeakHs: return { 1, 0, 0, 0, 1, 1, 1 };
        default: return basicMixRow(filterType);
    }
}

// Entry [r][i] is the (r + 1)th root of a value running evenly from 0.1 to 20. The first call
// computes all 2048 powers under the thread-safe initialisation of a local static; later calls
// only read.
const std::array<std::array<float, 256>, 8>& getNthRootTable()
{
    static const auto table = [] {
        std::array<std::array<float, 256>, 8> t {};
        for (size_t r = 0; r < 8; ++r)
            for (size_t i = 0; i < 256; ++i)
                t[r][i] = static_cast<float>(std::pow(0.1 + 19.9 * (double) i / 255.0, 1.0 / (double) (r + 1)));
        return t;
    }();
    return table;
}

// Gives the share of a value that each of `sections` equal stages must contribute for their
// product to reach it. The result is quantised to the nearest column, about 0.078 apart: value 1
// lands on column 12, which stands for 1.036, so two sections give 1.018.
float lookupNthRoot(float value, int sections) noexcept
{
    const auto column = std::min(255, (int) (juce::jlimit(0.0f, 1.0f, (value - 0.1f) * 0.05025f) * 255.0f + 0.5f));
    // Fewer than one section counts as one, and more than eight as eight.
    const auto row = sections < 1 ? 0 : std::min(sections - 1, 7);
    return getNthRootTable()[(size_t) row][(size_t) column];
}

SlopeMapping mapSlope(float order, float resonance, int filterType) noexcept
{
    // Twelve dB make one section. The factor lies just under 1/12, so 24 dB gives slightly less
    // than 2; `layoutSections` then sees one whole section plus a nearly complete second, which
    // amounts to two.
    const float o = order * 0.0833333f;
    SlopeMapping m;

    if (filterType == LowShelf || filterType == HighShelf || filterType == LsPeakHs)
    {
        // Runs against the slope: 12 dB gives 7.125 stages and 96 dB gives about 1. For these
        // types the resonance argument carries the boost in dB.
        m.stageCount = 1.0f + 7.0f * (1.0f - o / 8.0f);
        m.boostDb = resonance;
        m.takesResonanceAsBoost = true;
    }
    else if (filterType == Peak)
    {
        m.stageCount = 1.0f;
        m.boostDb = resonance;
        // A peak keeps a single section, so the slope sets its width instead: Q is 0.707 at 12 dB,
        // about 5.35 at 54 dB and 10 at 96 dB.
        m.peakQ = 0.707f + 9.293f * (o - 1.0f) / 7.0f;
        m.takesResonanceAsBoost = true;
    }
    else
    {
        m.stageCount = o;
    }
    return m;
}

// Lets the section count move without jumps: the last section fades in by its wet amount while the
// Q values glide from row n to row n + 1. For 2.5 stages, three sections are active with wet 1, 1,
// 0.5 and Q of about 0.529, 1.007 and 1.932.
SectionLayout layoutSections(float stageCount, const ButterworthTable& butterworthQ) noexcept
{
    SectionLayout layout;
    const float o = std::max(stageCount, 0.001f);
    // The table ends at eight sections; slopes beyond 96 dB are not offered.
    const int n = std::min((int) o, 8);
    const float f = n == 8 ? 0.0f : o - (float) n;

    // A fraction of 0.001 or less does not open another section, and at least one section is
    // active even for a tiny count.
    layout.activeSections = f > 0.001f ? std::min(n, 7) + 1 : std::max(n, 1);
    const auto& upper = butterworthQ[(size_t) (std::min(n, 7) + 1)];

    for (int k = 0; k < 8; ++k)
    {
        const float b = upper[(size_t) std::min(k, n)];
        // The section being faded in has no entry in row n, so it takes its Q from the upper row
        // at once and does not move as its wet amount grows.
        const float a = k < n ? butterworthQ[(size_t) n][(size_t) k] : b;
        layout.q[(size_t) k] = a * (1.0f - f) + b * f;
        layout.wet[(size_t) k] = juce::jlimit(0.0f, 1.0f, o - (float) k);
    }
    return layout;
}

// Returns a linear magnitude, not dB. The sections run in series, so their magnitudes multiply. A
// positive `fixedG` replaces the g of every section.
float sectionCascadeMagnitude(const SectionResponse& s, float frequency, float sampleRate, float fixedG) noexcept
{
    if (sampleRate <= 0.0f)
        return 1.0f;

    const float fLimited = juce::jlimit(20.0f, 0.499f * sampleRate, frequency);
    const double gf = prewarpTan(fLimited / sampleRate);
    const auto& c = s.mix;
    double product = 1.0;

    for (size_t k = 0; k < 8; ++k)
    {
        const double w = s.wet[k];
        const double g = fixedG > 0.0f ? (double) fixedG : (double) s.g[k];
        // Skips sections that are practically dry, so the loop can cover all eight without knowing
        // the active count.
        if (w < 0.001 || g <= 0.0)
            continue;

        // Frequency relative to the section's cutoff, both in warped form, so omega is 1 at the
        // cutoff.
        const double omega = gf / g, omega2 = omega * omega;
        const double twoR = 2.0 * (double) s.r[k];
        const std::complex<double> d(1.0 - omega2, twoR * omega);
        // The denominator nears zero only with omega close to 1 and almost no damping; the result
        // is then the product of the sections before this one.
        if (std::abs(d) < 1e-10)
            return (float) product;

        // The section's mix of its input and its three outputs, then blended with its input by its wet amount.
        const double lift = (double) s.gain[k] - 1.0;
        const double lp = c[1] + c[4] * lift, bp = c[2] + c[5] * lift, hp = c[3] + c[6] * lift;
        // With s = j * omega, the low output is 1 / d, the band output j * twoR * omega / d and
        // the high output -omega2 / d. The twoR factor makes the band output exactly 1 at the
        // cutoff.
        const std::complex<double> h = c[0] + std::complex<double>(lp - hp * omega2, bp * twoR * omega) / d;
        // The blend must happen on complex values, because phase matters: a half-wet low-pass with
        // Q 0.707 at its cutoff gives |0.5 - 0.354j| = 0.61, not the 0.85 that averaging
        // magnitudes would give.
        product *= std::abs((1.0 - w) + w * h);
    }
    return (float) product;
}
} // namespace FilterMath
