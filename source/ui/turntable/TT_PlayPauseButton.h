#pragma once

#include "ui/toolkit/QV_Button.h"

// The deck's play button: olive pause bars while the deck is stopped, a green triangle while it plays.
class TT_PlayPauseButton : public QV_Button
{
public:
    explicit TT_PlayPauseButton(MidiParam* play) : QV_Button(play) {}

    void paint(juce::Graphics& g) override;
    // The accent colour at a normalised "Play" value, before its hue shift.
    juce::Colour accentFor(float playValue) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TT_PlayPauseButton)
};
