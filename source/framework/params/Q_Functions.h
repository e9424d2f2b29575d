#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdint>

// The quantisation kind of a value: which of the value object's three range sets is active.
enum QuantizeType : int32_t
{
    QuantizeNone = 0,
    QuantizeBeat = 1,
    QuantizePitch = 2
};

// Note-length families. The number is stored in scenes as "QIndex", so any integer may arrive;
// the named ones are those the menu and the constructors use.
struct BeatQuantizations
{
    using Beat = int32_t;

    static constexpr Beat none = 0;
    static constexpr Beat magnitude = 1;
    static constexpr Beat dotted = 2;
    static constexpr Beat straight = 3;
    static constexpr Beat triplets = 4;
    static constexpr Beat common = 5;
    static constexpr Beat allInts = 6;
    static constexpr Beat evenAbove = 7;
    static constexpr Beat evenOrOne = 8;
    static constexpr Beat wholeSteps = 9;
    static constexpr Beat reciprocal = 10;
    static constexpr Beat fivesPlusOne = 11;
};

// A scale is a 12-bit set of semitones above the key; 1 (the key alone) means no pitch quantisation.
// The number is stored in scenes as "pitch_QIndex".
struct MusicalScales
{
    using Scale = int32_t;

    static constexpr Scale none = 1;
    static constexpr Scale semis = 4095;
    static constexpr Scale major = 2741;
    static constexpr Scale minor = 1453;
    static constexpr Scale majorPentatonic = 661;
    static constexpr Scale minorPentatonic = 1193;
    static constexpr Scale majorBlues = 669;
    static constexpr Scale minorBlues = 1257;
    static constexpr Scale spanish = 1459;
    static constexpr Scale gypsy = 2483;
    static constexpr Scale mixolydian = 1717;
    static constexpr Scale dorian = 1709;
    static constexpr Scale phrygian = 1451;
    static constexpr Scale locrian = 2773;
    static constexpr Scale wholeTone = 1365;
    static constexpr Scale diminished = 2925;
    static constexpr Scale halfDiminished = 1755;
    static constexpr Scale melodicMinorAscending = 2733;
};

// The key names the parameter menu offers as items keyMenuBase + key.
extern const char* const keyNames[12];

// Pure quantisation rules; every function is allocation-free and safe on the audio thread.
namespace Q_Functions
{
constexpr int beatMenuBase = 50000;
constexpr int scaleMenuBase = 40000;
constexpr int keyMenuBase = 60000;

// Snaps v (in measures) to the family b; the result carries the sign of v.
double Quantize(double v, BeatQuantizations::Beat b);

// Moves v up to the next note of the scale at or above its whole-semitone part, with octaves
// counted from the key. Non-finite values come back unchanged.
float quantizePitch(float v, int key, MusicalScales::Scale scale);

// The beat-family menu (scales false) or the scale menu (scales true), with the current entry ticked.
juce::PopupMenu getMenu(int current, bool scales);
} // namespace Q_Functions
