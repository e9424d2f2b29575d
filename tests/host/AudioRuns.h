#pragma once

#include <ostream>

// The rates, block sizes and lengths that the host tests run at. Add rows here to widen every run.
struct AudioRun
{
    double sampleRate;
    int blockSize;
    int numBlocks;
};

inline void PrintTo(const AudioRun& run, std::ostream* os)
{
    *os << run.sampleRate << " Hz, " << run.blockSize << " samples";
}

inline constexpr AudioRun standardAudioRuns[] { { 44100.0, 512, 100 }, { 48000.0, 64, 100 }, { 96000.0, 1024, 50 } };
