#pragma once

// One queued start or stop of a sample player, taken by its renderer at the offset inside the block it was
// queued for. Both are doubles: past 2^24 samples (three minutes of a track at the internal rate) a float
// keeps only whole samples.
struct PlayPoint
{
    double position = 0.0; // clip sample where playback starts; 0 for a stop
    double offset = 0.0;   // sample offset inside the block
    float gain = 0.0f;     // trigger value 0..1; 0 for a stop
    bool isStop = false;
};
