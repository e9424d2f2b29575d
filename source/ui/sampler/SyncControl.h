#pragma once

#include "ui/turntable/PlaceholderPanel.h"

class SamplePlayer;

// The tempo-and-key panel of a sample player.
class SyncControl : public PlaceholderPanel
{
public:
    explicit SyncControl(SamplePlayer* target) : PlaceholderPanel("Tempo & Key"), bound(target) {}
    SamplePlayer* getBound() const noexcept { return bound; }

private:
    SamplePlayer* bound = nullptr;
};
