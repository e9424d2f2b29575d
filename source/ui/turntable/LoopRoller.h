#pragma once

#include "ui/turntable/PlaceholderPanel.h"

class SamplePlayer;
class Turntable;

// The loop-roll panel, on a deck or on a sample player.
class LoopRoller : public PlaceholderPanel
{
public:
    explicit LoopRoller(Turntable* targetDeck) : PlaceholderPanel("Loop Roll"), deck(targetDeck) {}
    explicit LoopRoller(SamplePlayer* targetPlayer) : PlaceholderPanel("Loop Roll"), player(targetPlayer) {}
    Turntable* getDeck() const noexcept { return deck; }
    SamplePlayer* getPlayer() const noexcept { return player; }

private:
    Turntable* deck = nullptr;
    SamplePlayer* player = nullptr;
};
