#include "turntable/platter/TurntableMidiAdaptor.h"

TurntableMidiAdaptor::TurntableMidiAdaptor(Turntable* owner) : deck(owner) { freqArray.ensureStorageAllocated(152); }

TurntableMidiAdaptor::~TurntableMidiAdaptor() = default;

void TurntableMidiAdaptor::setSampleRate(int rate) { sampleRate = rate; }

void TurntableMidiAdaptor::processMidi(juce::MidiBuffer&, int) {}

// The platter's settings ("TT_MIDIAdaptor") arrive with its decoding; until then nothing is written over.
void TurntableMidiAdaptor::loadSettings(juce::ValueTree) {}

void TurntableMidiAdaptor::saveSettings(juce::ValueTree) {}
