/*
 * Maps a filter response type to the matching icon of the default style sheet, handed out either
 * as a pointer into the sheet or as a copy.
 */
#include "ui/effects/dynamics/FilterTypeIcons.h"

#include "dsp/filters/FilterTopology.h"

// The pointer refers to a member of the sheet, so it must not be kept beyond the sheet's life;
// copyOf() gives a path that may be.
const juce::DrawablePath* FilterTypeIcons::iconFor(int type)
{
    auto* sheet = dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    if (sheet == nullptr)
        return nullptr;
    switch (type)
    {
        case LP: return &sheet->lowPassIcon;
        case HP: return &sheet->highPassIcon;
        case BP: return &sheet->peakWidthIcon;
        case Notch: return &sheet->notchIcon;
        case LowShelf: return &sheet->lowShelfIcon;
        case HighShelf: return &sheet->highShelfIcon;
        case Peak: return &sheet->peakIcon;
        case LpBpHp: return &sheet->peakNotchIcon;
        case LpNotchHp: return &sheet->notchWidthIcon;
        case LsPeakHs: return &sheet->peakNotchWidthIcon;
        default: return nullptr;
    }
}

juce::DrawablePath FilterTypeIcons::copyOf(int type)
{
    if (const auto* icon = iconFor(type))
        return *icon;
    return {};
}
