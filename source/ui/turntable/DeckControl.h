#pragma once

#include "ui/turntable/PlaceholderPanel.h"

class Turntable;

// The deck's transport, speed and sync panel.
class DeckControl : public PlaceholderPanel
{
public:
    explicit DeckControl(Turntable* target) : PlaceholderPanel("Deck Control"), bound(target) {}
    Turntable* getBound() const noexcept { return bound; }

private:
    Turntable* bound = nullptr;
};
