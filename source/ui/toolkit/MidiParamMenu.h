#pragma once

#include "framework/params/MidiParam.h"

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The menu every parameter control shows on a right-click: learning, beat or pitch quantisation with the
// scales and the base key, the modulation links and inversion; administrators also see what the
// parameter holds. Message thread.
namespace ParamMenuIds
{
constexpr int nameLine = 1111, rangeLine = 1112, unitsLine = 1113, skewLine = 1114, valueLine = 1115, masterLine = 1117,
              debugFlag = 1120;
constexpr int modulationLinks = 11, invert = 12;
} // namespace ParamMenuIds

juce::PopupMenu getMidiParamMenu(MidiParam* param, bool admin);

// Carries out a result of the menu on the parameter; nothing for a result below 1 or without a parameter.
// The link viewer (11) opens at the mouse for the component's editor frame, through QV_Slider's hook.
void midiParamMenuCallback(int result, MidiParam* param, juce::Component* component);
