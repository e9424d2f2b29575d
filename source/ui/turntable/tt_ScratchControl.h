#pragma once

#include "ui/turntable/PlaceholderPanel.h"

class Turntable;

// The deck's scratching panel: sensitivity, friction and the platter inputs.
class tt_ScratchControl : public PlaceholderPanel
{
public:
    explicit tt_ScratchControl(Turntable* target) : PlaceholderPanel("Scratching"), bound(target) {}
    Turntable* getBound() const noexcept { return bound; }

private:
    Turntable* bound = nullptr;
};
