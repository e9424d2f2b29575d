#pragma once

#include "ui/turntable/PlaceholderPanel.h"

class SamplePlayer;

// The deck-link panel of a sample player: which deck it follows.
class ttControlRowUI : public PlaceholderPanel
{
public:
    explicit ttControlRowUI(SamplePlayer* target) : PlaceholderPanel("Turntable"), bound(target) {}
    SamplePlayer* getBound() const noexcept { return bound; }

private:
    SamplePlayer* bound = nullptr;
};
