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

// One processor prepared again and again, as hosts do when the session's rate or block size changes: each
// step goes to a new rate and a new block size. numBlocks counts the blocks run after each preparation.
inline constexpr AudioRun successivePreparations[] { { 44100.0, 512, 20 }, { 96000.0, 64, 20 }, { 48000.0, 1024, 20 } };
