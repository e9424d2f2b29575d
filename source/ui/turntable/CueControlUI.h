#pragma once

#include "ui/turntable/PlaceholderPanel.h"

class SamplePlayer;

// The cue panel of a sample player; bound to nothing when the deck has no active player.
class CueControlUI : public PlaceholderPanel
{
public:
    explicit CueControlUI(SamplePlayer* target) : PlaceholderPanel("Cues"), bound(target) {}
    SamplePlayer* getBound() const noexcept { return bound; }

private:
    SamplePlayer* bound = nullptr;
};
