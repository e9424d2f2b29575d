#pragma once

#include <juce_core/juce_core.h>

// What a sample player reads of the deck it follows. The deck lives in a layer above the sample players,
// so it offers itself through this interface: it links its players and drives them on the audio thread.
class DeckLink
{
public:
    virtual ~DeckLink() = default;

    // True while the deck is scratched (touched, mouse or MIDI platter); any thread.
    virtual bool isDeckScratching() const = 0;
    // The deck's speed for every sample of the block it is running (source samples per output sample),
    // numSpeeds of them; audio thread, inside the deck's block.
    virtual const float* getDeckSpeedPath(int& numSpeeds) const = 0;
    // The deck's place among the decks (0 for the first), which scenes store.
    virtual int getDeckIndex() const { return 0; }
    // The deck's "Play Speed" in semitones, which a synced loop's tempo follows; any thread.
    virtual float getDeckPlaySpeed() const { return 0.0f; }
    // The deck's speed at the end of its last block (1 normal forward, negative backward); any thread.
    virtual float getDeckCurrentSpeed() const { return 1.0f; }
};
