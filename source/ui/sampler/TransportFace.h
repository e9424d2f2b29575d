#pragma once

#include "ui/toolkit/QV_Button.h"

// The face of the transport panel's play and stop buttons: the shared button body, on or off as the player
// is (not as the parameter is), and the parameter's on icon while on, its plain icon otherwise, centred in
// the bounds less a fifth of the smaller side. Message thread.
void paintTransportFace(juce::Graphics& g, QV_Button& button, MidiParam* param, bool on);
