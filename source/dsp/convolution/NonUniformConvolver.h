#pragma once

#include "dsp/fft/RealFFT.h"

#include <memory>
#include <vector>

// Zero-latency convolution of one or two channels with one response, partitioned non-uniformly: a head of
// blocks of the host's size, transformed every call so that nothing waits, then levels of partitions eight
// times longer each (up to maxPartition), each starting at twice its partition size into the response. A
// level's work for a block it has gathered (one transform, its partitions' products, one inverse) is not
// due before one more partition's time has passed, so it is spread over the calls of that time rather than
// run at once: every call costs about the same, the long ones included.
//
// Construction allocates everything (any thread but the audio thread); process and reset allocate nothing
// and take no lock.
class NonUniformConvolver
{
public:
    static constexpr int maxPartition = 2048;

    NonUniformConvolver(const float* response, int length, int maxBlockSize, int numChannels);
    ~NonUniformConvolver();

    int getResponseLength() const noexcept { return responseLength; }
    int getNumChannels() const noexcept { return channels; }
    int getHeadBlockSize() const noexcept;
    // The partition sizes of the head and the levels, shortest first (tests and benchmarks).
    std::vector<int> getPartitionSizes() const;

    // Audio thread: clears every history, so that the next sample starts from silence.
    void reset() noexcept;

    // Audio thread: the first numChannels channels of output become the convolution of those of input, for
    // n samples (any n); input and output may be the same memory.
    void process(const float* const* input, float* const* output, int numChannels, int n) noexcept;

private:
    struct Head;
    struct Level;

    int responseLength = 0, channels = 1;
    std::unique_ptr<Head> head;
    std::vector<std::unique_ptr<Level>> levels;
    std::vector<float> scratch; // a block of one channel's input, so that output may overwrite it
};
