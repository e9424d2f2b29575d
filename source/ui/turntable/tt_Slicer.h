#pragma once

#include "ui/turntable/PlaceholderPanel.h"

class Turntable;

// The deck's slice pads and slice length.
class tt_Slicer : public PlaceholderPanel
{
public:
    explicit tt_Slicer(Turntable* target) : PlaceholderPanel("Slicer"), bound(target) {}
    Turntable* getBound() const noexcept { return bound; }

private:
    Turntable* bound = nullptr;
};
