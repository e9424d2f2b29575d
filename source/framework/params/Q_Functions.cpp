#include "framework/params/Q_Functions.h"

#include <cmath>

const char* const keyNames[12] = { "C ", "C#", "D ", "Eb", "E ", "F ", "F#", "G ", "Ab", "A ", "Bb", "B " };

namespace
{
constexpr double beatZeroThreshold = 1.0 / 256.0;

// 2 raised to the nearest whole number to log2(x), halves away from zero; 0 for x = 0.
double nearestPowerOfTwo(double x) { return x == 0.0 ? 0.0 : std::exp2(std::round(std::log2(x))); }

// The power of two, doubled when it lies clearly below x.
double nearestPowerOfTwoAbove(double x)
{
    const auto p = nearestPowerOfTwo(x);
    return p * 1.1 < x ? p * 2.0 : p;
}

double nearestCommonLength(double x)
{
    if (x == 0.0)
        return 0.0;

    auto p = nearestPowerOfTwo(x);
    if (! (p * 1.1 > x))
        p *= 2.0;

    if (x <= 0.68 * p)
        return 2.0 * p / 3.0;
    if (x <= 0.8 * p)
        return 0.75 * p;
    return p;
}

double quantizeMagnitude(double x, BeatQuantizations::Beat b)
{
    const auto n = std::trunc(x);

    switch (b)
    {
        case BeatQuantizations::dotted: return 0.75 * nearestPowerOfTwoAbove(x);
        case BeatQuantizations::straight: return nearestPowerOfTwo(x);
        case BeatQuantizations::triplets: return 2.0 * nearestPowerOfTwoAbove(x) / 3.0;
        case BeatQuantizations::common: return nearestCommonLength(x);
        case BeatQuantizations::allInts:
        case BeatQuantizations::wholeSteps: return std::round(x);
        case BeatQuantizations::evenAbove: return 2.0 * std::floor(n / 2.0) + 2.0;
        case BeatQuantizations::evenOrOne:
            if (x == 0.0)
                return 2.0;
            if (x < 1.0)
                return 1.0;
            return std::fmod(n, 2.0) == 0.0 ? n : n + 1.0;
        case BeatQuantizations::reciprocal:
            if (x > 1.0)
                return std::round(x);
            return x == 0.0 ? 0.0 : std::round(1.0 / x);
        case BeatQuantizations::fivesPlusOne: return 5.0 * std::floor(n / 5.0) + 1.0;
        default: return x;
    }
}

// The lowest set bit at or above position r, or the lowest set bit + 12 when there is none.
int nextScaleStep(int r, MusicalScales::Scale scale)
{
    for (int bit = r; bit < 12; ++bit)
        if ((scale >> bit) & 1)
            return bit;

    for (int bit = 0; bit < 12; ++bit)
        if ((scale >> bit) & 1)
            return bit + 12;

    return r; // an empty set cannot move the value
}
} // namespace

namespace Q_Functions
{
double Quantize(double v, BeatQuantizations::Beat b)
{
    if (b == BeatQuantizations::none)
        return v;

    const auto magnitude = std::abs(v);
    // Family 1 and unknown families only drop the sign; the note-length families keep it.
    if (b < BeatQuantizations::dotted || b > BeatQuantizations::fivesPlusOne)
        return magnitude;

    const auto x = magnitude < beatZeroThreshold ? 0.0 : magnitude;
    return std::copysign(quantizeMagnitude(x, b), v);
}

float quantizePitch(float v, int key, MusicalScales::Scale scale)
{
    if (scale < 2 || ! std::isfinite(v))
        return v;

    // The octave base in one step, so that huge values cost no more than small ones.
    const double value = v;
    const double base = key - 12.0 * std::ceil((key - value) / 12.0);
    const double n = std::trunc(value);
    auto r = static_cast<int>(std::fmod(n - base, 12.0));
    if (r < 0) // rounding of huge values; the octave rule itself never gives a negative distance
        r += 12;

    return static_cast<float>(n - r + nextScaleStep(juce::jlimit(0, 11, r), scale));
}

juce::PopupMenu getMenu(int current, bool scales)
{
    juce::PopupMenu menu;

    if (! scales)
    {
        menu.addItem(beatMenuBase, "none", true, current < 1);
        const std::pair<const char*, BeatQuantizations::Beat> families[] = {
            { "dotted", BeatQuantizations::dotted },
            { "straight", BeatQuantizations::straight },
            { "triplets", BeatQuantizations::triplets },
            { "common", BeatQuantizations::common },
            { "all ints", BeatQuantizations::allInts }
        };
        for (const auto& [label, family] : families)
            menu.addItem(beatMenuBase + family, label, true, current == family);
        return menu;
    }

    const std::pair<const char*, MusicalScales::Scale> scaleItems[] = {
        { "none", MusicalScales::none },
        { "semis", MusicalScales::semis },
        { "major", MusicalScales::major },
        { "minor", MusicalScales::minor },
        { "maj pent", MusicalScales::majorPentatonic },
        { "min pent", MusicalScales::minorPentatonic },
        { "maj blue", MusicalScales::majorBlues },
        { "min blue", MusicalScales::minorBlues },
        { "spanish", MusicalScales::spanish },
        { "gypsy", MusicalScales::gypsy },
        { "mixolydian", MusicalScales::mixolydian },
        { "dorian", MusicalScales::dorian },
        { "phrygian", MusicalScales::phrygian },
        { "locrian", MusicalScales::locrian },
        { "whole tone", MusicalScales::wholeTone },
        { "diminished", MusicalScales::diminished },
        { "half Dim", MusicalScales::halfDiminished },
        { "Mel Minor Asc", MusicalScales::melodicMinorAscending },
    };
    for (const auto& [label, mask] : scaleItems)
        menu.addItem(scaleMenuBase + mask, label, true, current == mask);
    return menu;
}
} // namespace Q_Functions
