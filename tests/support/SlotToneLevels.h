#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <map>
#include <vector>

// Levels of steady tones heard through a bundle's slot. A bundle's chain fades in after its state loads,
// so a run's level is taken once two stretches in a row agree; and one run now and then starts its chain
// off, so runs are repeated until two agree, the mean of those two being the level.
namespace SlotToneLevels
{
using Tones = std::vector<double>;
using Levels = std::map<double, double>; // dB by frequency
using Agree = std::function<bool(double a, double b)>;

// A 30 s stereo clip of the tones' sum, each at amplitude, written at fileRate (the chain's internal rate
// lets the player read whole samples, so a high tone's level does not depend on where a run starts).
juce::File clip(const juce::String& prefix, const Tones& tones, float amplitude, double fileRate);

// The tones' sum at sample i.
float toneSum(const Tones& tones, float amplitude, double atRate, juce::int64 i);

// The level in dB of each tone in y relative to amplitude, by its projection over 0.1 s.
Levels levelsOf(const std::vector<float>& y, const Tones& tones, float amplitude, double atRate);

// Whether a and b agree on every tone (both must hold them all).
bool allAgree(const Levels& a, const Levels& b, const Tones& tones, const Agree& agree);

// Stretches measured one after another until two in a row agree; empty when 20 more never do.
Levels settled(const std::function<Levels()>& measureStretch, const Tones& tones, const Agree& agree);

// Runs repeated until two agree, and their mean; when no two of attempts runs do, a test failure and the
// last run's levels.
Levels agreedRuns(const std::function<Levels()>& run, const Tones& tones, int attempts, const Agree& agree);

// Agreement within tolerance dB.
Agree within(double toleranceDb);
} // namespace SlotToneLevels
