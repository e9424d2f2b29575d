#pragma once

#include "ui/toolkit/SyncRepaintComponent.h"

class Turntable;

// The deck's platter: a record that turns with the deck's speed, repainted on the vertical blank. The deck
// screens own one and set its bounds. Message thread; the speed it reads is written by the audio thread.
class TT_DiscUI : public SyncRepaintComponent
{
public:
    // One turn of the record at nominal speed, 33 1/3 turns a minute.
    static constexpr double secondsPerTurn = 1.8;

    explicit TT_DiscUI(Turntable* deck);
    ~TT_DiscUI() override;

    void paint(juce::Graphics& g) override;

    Turntable* getDeck() const noexcept { return deck; }
    // The label's angle, in turns (0..1).
    double getAngle() const noexcept { return angle; }

private:
    void advance();

    Turntable* const deck;
    double angle = 0.0;
    double lastPaintTime = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TT_DiscUI)
};
