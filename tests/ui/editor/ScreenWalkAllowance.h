#pragma once

#include <juce_core/juce_core.h>

// What the screen walk still finds, by cause, until each screen is mended: a mended screen takes its lines
// out, and the walk fails on a line left in that no longer occurs. Three causes: texts cut at the legible
// minimum (most of them knob captions and values in NameAndValueLabel, whose width the effect layouts fix),
// children that their layouts place past their panels' edges, and controls a later sibling lies over.
namespace ScreenWalkAllowance
{
inline const juce::StringArray& knownOffenders()
{
    static const juce::StringArray known {
        // Text cut at the legible minimum: knob captions and value labels (NameAndValueLabel) whose width the
        // layout fixes, and menu items; each needs the abbreviation its screen names or a wider place.
        "Swerlin window: text \"Range\" does not fit NameAndValueLabel \"Range\" 0 0 24 23",
        "Swerlin window: text \"<<\" does not fit juce::TextButton \"<<\" 2 2 16 16",
        "Delay window: text \"Range\" does not fit NameAndValueLabel \"Range\" 0 0 24 23",
        "Delay window: text \"Range\" does not fit NameAndValueLabel \"Range\" 0 0 24 23",
        "Delay window: text \"<<\" does not fit juce::TextButton \"<<\" 2 2 16 16",
        "Balvane EQ window: text \"Volume\" does not fit NameAndValueLabel \"Volume\" 0 0 20 15",
        "Balvane EQ window: text \"channelMode\" does not fit BalvaneEditor::FilterBandControls::ChannelModeButton "
        "\"channelMode\" 154 6 20 20",
        // Children outside their panels where the layout fixes them there. The speed graph is as wide as the
        // platter view plus 4 plus the side column, from the view's x, so it ends 4 px past the deck panel's
        // right edge.
        "Midi Control: TT_FreqGraph \"Speed\" 12 299 208 40 lies outside TT_MidiAdaptorUI \"Scratch\" 8 20 216 352",
        // The history views of Lumetra and the compressor reach past their panels' edges as their layouts fix
        // them (4 px below the full view, 17 px left of the compact one).
        "Lumetra window: HistoryGraph 0 38 636 416 lies outside LumetraUI \"Lumetra\" 4 25 700 450",
        "Lumetra in the rack: HistoryGraph -17 0 717 150 lies outside LumetraUI \"Lumetra\" 1 1 700 150",
        "Compressor in the rack: CompHistGraph -17 0 732 150 lies outside CompressorUI 1 1 715 150",
        // The chance gate's knobs end 5 px past its bottom edge as its layout fixes them.
        "Chance Gate window: QV_Slider \"Attack\" 0 105 100 100 lies outside GaterMachineUI 4 25 450 200",
        "Chance Gate window: QV_Slider \"Release\" 100 105 100 100 lies outside GaterMachineUI 4 25 450 200",
        "Chance Gate in the rack: QV_Slider \"Attack\" 0 80 75 75 lies outside GaterMachineUI 1 1 450 150",
        "Chance Gate in the rack: QV_Slider \"Release\" 75 80 75 75 lies outside GaterMachineUI 1 1 450 150",
        // Controls under a later sibling that takes presses. The Midi Control window's platter, added after its
        // knobs, lies over the Freq, BW, Friction and Sensitivity knobs.
        "Midi Control: QV_Slider \"Freq\" 82 302 35 50 lies under TT_DiscUI \"Platter\" 12 137 144 172",
        "Midi Control: QV_Slider \"BW\" 117 302 35 50 lies under TT_DiscUI \"Platter\" 12 137 144 172",
        "Midi Control: QV_Slider \"Friction\" 152 137 60 86 lies under TT_DiscUI \"Platter\" 12 137 144 172",
        "Midi Control: QV_Slider \"Sensitivity\" 152 223 60 86 lies under TT_DiscUI \"Platter\" 12 137 144 172",
        // The Reverb's staggered knobs: each square overlaps its neighbours' corners, outside the dials.
        "Reverb window: QV_Slider \"Mix\" 33 0 66 66 lies under QV_Slider \"Damping\" 66 59 66 66",
        "Reverb window: QV_Slider \"Mix\" 33 0 66 66 lies under QV_Slider \"Width\" 0 59 66 66",
        "Reverb window: QV_Slider \"PreDelay\" 132 59 66 66 lies under QV_Slider \"Size\" 99 0 66 66",
        "Reverb window: QV_Slider \"Size\" 99 0 66 66 lies under QV_Slider \"Damping\" 66 59 66 66",
        "Reverb in the rack: QV_Slider \"Mix\" 25 0 50 50 lies under QV_Slider \"Damping\" 50 45 50 50",
        "Reverb in the rack: QV_Slider \"Mix\" 25 0 50 50 lies under QV_Slider \"Width\" 0 45 50 50",
        "Reverb in the rack: QV_Slider \"PreDelay\" 100 45 50 50 lies under QV_Slider \"Size\" 75 0 50 50",
        "Reverb in the rack: QV_Slider \"Size\" 75 0 50 50 lies under QV_Slider \"Damping\" 50 45 50 50",
        // The compressor's Attack, Release and Auto overlap by their edges.
        "Compressor window: QV_Slider \"Attack\" 357 424 92 82 lies under QV_Slider \"Release\" 430 424 92 82",
        "Compressor window: QV_Slider \"Release\" 430 424 92 82 lies under QV_Button \"Auto\" 453 503 46 15",
        // The Gain window's toolbar, narrower than its buttons' fixed places (see below).
        "Gain window: juce::DrawableButton \"favorites\" 300 2 21 21 lies under juce::DrawableButton \"menu\" 283 2 21 "
        "21",
        "Gain window: juce::DrawableButton \"Refresh\" 271 2 21 21 lies under juce::DrawableButton \"menu\" 283 2 21 "
        "21",
        // The toolbar places "favorites" 146 px right of the frame's centre, past the right edge of any frame
        // narrower than 334 px, such as the Gain window's 308.
        "Gain window: juce::DrawableButton \"favorites\" 300 2 21 21 lies outside AP_Layout 0 0 308 229",
    };
    return known;
}
} // namespace ScreenWalkAllowance
