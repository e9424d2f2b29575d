#pragma once

#include <vector>

// Polynomial corrections of a single-cycle row built offline: PolyBlep rounds recorded jumps and PolyBlamp
// recorded slope changes, each over the samples on either side of the event.
struct PolyCorrectionEvent
{
    float position = 0.0f; // fractional sample index of the jump or corner
    float height = 0.0f;   // value after minus value before (jump), or slope change (corner)
};

class PolyCorrectionList
{
public:
    void addEvent(float position, float height) { events.push_back({ position, height }); }
    int getNumEvents() const noexcept { return (int) events.size(); }

protected:
    std::vector<PolyCorrectionEvent> events;
};

class PolyBlep : public PolyCorrectionList
{
public:
    // Applies and removes every recorded event.
    void processBlock(float* samples, int numSamples);
};

class PolyBlamp : public PolyCorrectionList
{
public:
    // Applies and removes every recorded event, shrinking the list's storage when it is mostly unused.
    void processBlock(float* samples, int numSamples);
};
