#pragma once

// The crossfader's gain for one deck at one crossfader position x (0 deck 0's side, 1 deck 1's side):
// full level up to the offset on the deck's own side, then a cut of -100 dB times the distance past the
// offset (0..1) raised to the curve. Values of x below 0.001 count as 0. Decks other than 0 and 1 get 0.
struct CrossfadeGainLaw
{
    static float gain(int deckIndex, float x, float offset, float curve) noexcept;
};
