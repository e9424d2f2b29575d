#pragma once

#include <memory>

// The process-wide band-limited step (BLEP) and ramp (BLAMP) kernels at 11 limiting frequencies, halving
// from level to level. Built once (about 1.4 MB), immutable afterwards and read without locks.
class BlepTable
{
public:
    static constexpr int numLevels = 11;
    static const float limitingFreqs[numLevels];

    struct BlepLevel
    {
        std::unique_ptr<float[]> step; // starts at 1 at the jump and decays to 0
        std::unique_ptr<float[]> ramp; // its integral, less the line that makes it end at 0
        int length = 0;
    };

    // The shared table; the first call builds it on the calling thread.
    static const BlepTable& get();

    // Builds the table off the audio thread: the first plug-in object calls this from its constructor so
    // that no audio callback ever pays for the build. Cheap and thread-safe once built.
    static void warmUp() { (void) get(); }

    const BlepLevel& getLevel(int level) const noexcept { return levels[level]; }

    BlepTable();

private:
    BlepLevel levels[numLevels];

    BlepTable(const BlepTable&) = delete;
    BlepTable& operator=(const BlepTable&) = delete;
};
