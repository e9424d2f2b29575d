#pragma once

#include <juce_core/juce_core.h>

// What the screen walk still finds, by cause, until each screen is mended: a mended screen takes its lines
// out, and the walk fails on a line left in that no longer occurs. Two causes: texts cut at the legible
// minimum (most of them knob captions and values in NameAndValueLabel, whose width the effect layouts fix)
// and children outside their panels (most in effect panels shown at a rack row's 150 px).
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
        "Balvane EQ in the rack: text \"Volume\" does not fit NameAndValueLabel \"Volume\" 0 0 20 15",
        "Balvane EQ in the rack: text \"channelMode\" does not fit "
        "BalvaneEditor::FilterBandControls::ChannelModeButton \"channelMode\" 154 6 20 20",
        // Children outside their panels: effect panels laid out for more than a rack row's 150 px, and the
        // deck and sampler panels whose rows run past the frame; each needs a layout for the height it gets.
        "Midi Control: TT_FreqGraph \"Speed\" 12 299 208 40 lies outside TT_MidiAdaptorUI \"Scratch\" 8 20 216 352",
        "Balvane EQ in the rack: juce::TextButton \"<<\" 776 380 20 20 lies outside BalvaneEditor \"Para EQ UI\" 1 1 "
        "800 150",
        "Balvane EQ in the rack: AudioLevelIndicator \"Volume\" 776 84 20 160 lies outside BalvaneEditor \"Para EQ "
        "UI\" 1 1 800 150",
        "Balvane EQ in the rack: LimiterControl 776 248 20 132 lies outside BalvaneEditor \"Para EQ UI\" 1 1 800 150",
        "Balvane EQ in the rack: BalvaneEditor::FilterBandControls 4 316 220 80 lies outside BalvaneEditor \"Para EQ "
        "UI\" 1 1 800 150",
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
        "Gain window: juce::DrawableButton \"favorites\" 300 2 21 21 lies outside AP_Layout 0 0 308 229",
    };
    return known;
}
} // namespace ScreenWalkAllowance
