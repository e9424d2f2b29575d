#pragma once

// One queued start or stop of a sample player, taken by its renderer at the offset inside the block it was
// queued for.
struct PlayPoint
{
    float position = 0.0f; // clip sample where playback starts; 0 for a stop
    float offset = 0.0f;   // sample offset inside the block
    float gain = 0.0f;     // trigger value 0..1; 0 for a stop
    bool isStop = false;
};
