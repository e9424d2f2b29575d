/*
 * Looks a caption up in a fixed table by exact, case-sensitive comparison, so "Volume" gives "Vol"
 * while "volume" gives an empty string, which callers must take as no short form.
 */
#include "ui/toolkit/CaptionShortForms.h"

namespace CaptionShortForms
{
juce::String of(const juce::String& caption)
{
    static const std::pair<const char*, const char*> forms[] = {
        { "Volume", "Vol" },      { "Sensitivity", "Sens" }, { "Sharpness", "Sharp" }, { "Threshold", "Thresh" },
        { "Glitches", "Glitch" }, { "Stutters", "Stut" },    { "Release", "Rel" },     { "Smooth", "Smth" },
        { "Mid Mix", "M Mix" },   { "Hi Mix", "H Mix" },     { "Lo Ratio", "Lo Rt" },  { "Mid Hi", "M Hi" },
        { "Sync", "Syn" },
    };
    for (const auto& [name, shortForm] : forms)
        if (caption == name)
            return shortForm;
    return {};
}
} // namespace CaptionShortForms
