#include "dsp/convolution/NonUniformConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace
{
// The spectra of a response's partitions: partition m holds samples [m P, (m + 1) P) of the segment,
// zero-padded to 2P, as P + 1 bins.
struct Spectra
{
    int bins = 0, count = 0;
    std::vector<float> re, im;

    void allocate(int numBins, int numSpectra)
    {
        bins = numBins;
        count = numSpectra;
        re.assign((size_t) (bins * count), 0.0f);
        im.assign((size_t) (bins * count), 0.0f);
    }
    float* realOf(int m) noexcept { return re.data() + (size_t) (m * bins); }
    float* imagOf(int m) noexcept { return im.data() + (size_t) (m * bins); }
    const float* realOf(int m) const noexcept { return re.data() + (size_t) (m * bins); }
    const float* imagOf(int m) const noexcept { return im.data() + (size_t) (m * bins); }
    void clear() noexcept
    {
        std::fill(re.begin(), re.end(), 0.0f);
        std::fill(im.begin(), im.end(), 0.0f);
    }
};

void partition(RealFFT& fft, const float* segment, int length, int p, Spectra& spectra)
{
    std::vector<float> padded((size_t) (2 * p));
    for (int m = 0; m < spectra.count; ++m)
    {
        std::fill(padded.begin(), padded.end(), 0.0f);
        const int start = m * p, n = std::min(p, length - start);
        if (n > 0)
            std::copy(segment + start, segment + start + n, padded.begin());
        fft.forward(padded.data(), spectra.realOf(m), spectra.imagOf(m));
    }
}

// acc += x h, bin by bin: the work of every partition, four bins at a time (the compiler would not
// vectorise it at this optimisation level).
void multiplyAdd(float* accRe, float* accIm, const float* xRe, const float* xIm, const float* hRe, const float* hIm,
                 int bins) noexcept
{
    int k = 0;
#if defined(__SSE__) || defined(_M_X64)
    for (; k + 4 <= bins; k += 4)
    {
        const __m128 a = _mm_loadu_ps(xRe + k), b = _mm_loadu_ps(xIm + k);
        const __m128 c = _mm_loadu_ps(hRe + k), d = _mm_loadu_ps(hIm + k);
        _mm_storeu_ps(accRe + k, _mm_add_ps(_mm_loadu_ps(accRe + k), _mm_sub_ps(_mm_mul_ps(a, c), _mm_mul_ps(b, d))));
        _mm_storeu_ps(accIm + k, _mm_add_ps(_mm_loadu_ps(accIm + k), _mm_add_ps(_mm_mul_ps(a, d), _mm_mul_ps(b, c))));
    }
#endif
    for (; k < bins; ++k)
    {
        accRe[k] += xRe[k] * hRe[k] - xIm[k] * hIm[k];
        accIm[k] += xRe[k] * hIm[k] + xIm[k] * hRe[k];
    }
}
} // namespace

//==== The head: every call transformed, so that it adds no latency ===================================
struct NonUniformConvolver::Head
{
    Head(const float* response, int length, int blockSize, int numChannels)
        : block(blockSize), fft(2 * blockSize), count(std::max(1, (length + blockSize - 1) / blockSize))
    {
        const int bins = block + 1;
        responseSpectra.allocate(bins, count);
        partition(fft, response, length, block, responseSpectra);
        for (int c = 0; c < numChannels; ++c)
        {
            auto& ch = state[(size_t) c];
            ch.window.assign((size_t) (2 * block), 0.0f);
            ch.history.allocate(bins, count);
            for (auto* v : { &ch.accRe, &ch.accIm })
                v->assign((size_t) bins, 0.0f);
        }
        for (auto* v : { &xRe, &xIm, &yRe, &yIm })
            v->assign((size_t) bins, 0.0f);
        y.assign((size_t) (2 * block), 0.0f);
    }

    void reset() noexcept
    {
        for (auto& ch : state)
        {
            std::fill(ch.window.begin(), ch.window.end(), 0.0f);
            ch.history.clear();
            ch.newest = 0;
        }
        position = 0;
    }

    // n samples of each channel, n no more than what is left of the block.
    void processPiece(const float* const* input, float* const* output, int numChannels, int n) noexcept
    {
        const int bins = block + 1;
        for (int c = 0; c < numChannels; ++c)
        {
            auto& ch = state[(size_t) c];
            // The partitions past the first read whole earlier windows only: their sum is formed once a block.
            if (position == 0)
            {
                std::fill(ch.accRe.begin(), ch.accRe.end(), 0.0f);
                std::fill(ch.accIm.begin(), ch.accIm.end(), 0.0f);
                for (int m = 1; m < count; ++m)
                {
                    const int slot = (ch.newest - (m - 1) + count) % count;
                    multiplyAdd(ch.accRe.data(), ch.accIm.data(), ch.history.realOf(slot), ch.history.imagOf(slot),
                                responseSpectra.realOf(m), responseSpectra.imagOf(m), bins);
                }
            }
            std::memcpy(ch.window.data() + block + position, input[c], sizeof(float) * (size_t) n);
            fft.forward(ch.window.data(), xRe.data(), xIm.data());
            std::copy(ch.accRe.begin(), ch.accRe.end(), yRe.begin());
            std::copy(ch.accIm.begin(), ch.accIm.end(), yIm.begin());
            multiplyAdd(yRe.data(), yIm.data(), xRe.data(), xIm.data(), responseSpectra.realOf(0),
                        responseSpectra.imagOf(0), bins);
            fft.inverse(yRe.data(), yIm.data(), y.data());
            std::memcpy(output[c], y.data() + block + position, sizeof(float) * (size_t) n);

            if (position + n == block)
            {
                // The whole window's spectrum joins the history; the block just ended becomes the earlier half.
                ch.newest = (ch.newest + 1) % count;
                std::copy(xRe.begin(), xRe.end(), ch.history.realOf(ch.newest));
                std::copy(xIm.begin(), xIm.end(), ch.history.imagOf(ch.newest));
                std::memcpy(ch.window.data(), ch.window.data() + block, sizeof(float) * (size_t) block);
                std::fill(ch.window.begin() + block, ch.window.end(), 0.0f);
            }
        }
        position = (position + n) % block;
    }

    struct Channel
    {
        std::vector<float> window; // the last block, then the current one so far (zeros after it)
        Spectra history;           // the spectra of the last windows that were whole, newest at `newest`
        int newest = 0;
        std::vector<float> accRe, accIm;
    };

    const int block;
    RealFFT fft;
    const int count;
    Spectra responseSpectra;
    Channel state[2];
    int position = 0; // samples of the current block so far
    std::vector<float> xRe, xIm, yRe, yIm, y;
};

//==== A level: its work for a block is spread over the next block's time =============================
struct NonUniformConvolver::Level
{
    Level(const float* segment, int length, int partitionSize, int offsetInResponse, int numChannels)
        : p(partitionSize), delayBlocks(offsetInResponse / partitionSize), fft(2 * partitionSize),
          count(std::max(1, (length + partitionSize - 1) / partitionSize)), channels(numChannels)
    {
        const int bins = p + 1;
        responseSpectra.allocate(bins, count);
        partition(fft, segment, length, p, responseSpectra);
        for (int c = 0; c < numChannels; ++c)
        {
            auto& ch = state[(size_t) c];
            ch.window.assign((size_t) (2 * p), 0.0f);
            ch.jobInput.assign((size_t) (2 * p), 0.0f);
            ch.history.allocate(bins, count);
            for (auto* v : { &ch.accRe, &ch.accIm })
                v->assign((size_t) bins, 0.0f);
            ch.ready.resize((size_t) delayBlocks);
            for (auto& out : ch.ready)
                out.assign((size_t) p, 0.0f);
        }
        y.assign((size_t) (2 * p), 0.0f);
        unitsPerJob = channels * (count + 2);
        // A transform of 2P samples costs about as many products of P + 1 bins as this: the pacing counts
        // work in products, so that a call that runs a transform runs little else.
        transformWeight = std::max(1, (5 * juce::roundToInt(std::log2((double) p))) / 4);
        workPerJob = channels * (count + 2 * transformWeight);
    }

    void reset() noexcept
    {
        for (int c = 0; c < channels; ++c)
        {
            auto& ch = state[(size_t) c];
            std::fill(ch.window.begin(), ch.window.end(), 0.0f);
            ch.history.clear();
            for (auto& out : ch.ready)
                std::fill(out.begin(), out.end(), 0.0f);
        }
        fill = 0;
        job = -1;
        unitsDone = 0;
        workDone = 0;
        blocksGathered = 0;
    }

    int weightOf(int unit) const noexcept
    {
        const int inChannel = unit % (count + 2);
        return inChannel == 0 || inChannel == count + 1 ? transformWeight : 1;
    }

    // One unit of the running job: a channel's transform, one partition's product, or its inverse.
    void runUnit() noexcept
    {
        const int perChannel = count + 2;
        const int c = unitsDone / perChannel, unit = unitsDone % perChannel;
        auto& ch = state[(size_t) c];
        const int bins = p + 1;
        const int newest = job % count;
        if (unit == 0)
        {
            fft.forward(ch.jobInput.data(), ch.history.realOf(newest), ch.history.imagOf(newest));
            std::fill(ch.accRe.begin(), ch.accRe.end(), 0.0f);
            std::fill(ch.accIm.begin(), ch.accIm.end(), 0.0f);
        }
        else if (unit <= count)
        {
            const int m = unit - 1;
            if (job - m >= 0)
            {
                const int slot = (job - m) % count;
                multiplyAdd(ch.accRe.data(), ch.accIm.data(), ch.history.realOf(slot), ch.history.imagOf(slot),
                            responseSpectra.realOf(m), responseSpectra.imagOf(m), bins);
            }
        }
        else
        {
            fft.inverse(ch.accRe.data(), ch.accIm.data(), y.data());
            std::copy(y.begin() + p, y.end(), ch.ready[(size_t) (job % delayBlocks)].begin());
        }
        workDone += weightOf(unitsDone);
        ++unitsDone;
    }

    // Runs units while the next one fits within `work` done in all; every unit once work reaches the job's.
    void runUntilWork(int work) noexcept
    {
        while (job >= 0 && unitsDone < unitsPerJob && (work >= workPerJob || workDone + weightOf(unitsDone) <= work))
            runUnit();
    }

    // Adds this level's share of n output samples (no block boundary inside) and takes n input samples.
    void processPiece(const float* const* input, float* const* output, int numChannels, int n) noexcept
    {
        // Output block k carries what the response's segment at offset (delayBlocks blocks) made of input
        // block k - delayBlocks, whose job ended delayBlocks - 1 blocks before.
        const int readJob = blocksGathered - delayBlocks;
        if (readJob >= 0)
            for (int c = 0; c < numChannels; ++c)
            {
                const float* ready = state[(size_t) c].ready[(size_t) (readJob % delayBlocks)].data() + fill;
                float* out = output[c];
                for (int i = 0; i < n; ++i)
                    out[i] += ready[i];
            }

        for (int c = 0; c < numChannels; ++c)
            std::memcpy(state[(size_t) c].window.data() + p + fill, input[c], sizeof(float) * (size_t) n);
        fill += n;
        // The running job keeps pace with the block it has to finish by.
        runUntilWork((int) (((long long) workPerJob * fill + p - 1) / p));

        if (fill == p)
        {
            runUntilWork(workPerJob);
            for (int c = 0; c < numChannels; ++c)
            {
                auto& ch = state[(size_t) c];
                std::copy(ch.window.begin(), ch.window.end(), ch.jobInput.begin());
                std::memcpy(ch.window.data(), ch.window.data() + p, sizeof(float) * (size_t) p);
            }
            job = blocksGathered;
            unitsDone = 0;
            workDone = 0;
            ++blocksGathered;
            fill = 0;
        }
    }

    struct Channel
    {
        std::vector<float> window;   // the last block and the current one so far
        std::vector<float> jobInput; // the window of the block the running job works on
        Spectra history;             // the spectra of the last `count` windows, by job number modulo count
        std::vector<float> accRe, accIm;
        std::vector<std::vector<float>> ready; // the outputs of the last delayBlocks jobs, by job number
    };

    const int p, delayBlocks;
    RealFFT fft;
    const int count, channels;
    Spectra responseSpectra;
    Channel state[2];
    std::vector<float> y;
    int unitsPerJob = 0, transformWeight = 1, workPerJob = 0;
    int fill = 0;                    // samples of the current block so far
    int job = -1;                    // the block the running job works on, -1 before the first
    int unitsDone = 0, workDone = 0; // of the running job
    int blocksGathered = 0;          // blocks completed since the start (or the last reset)
};

//==== The engine ======================================================================================
NonUniformConvolver::NonUniformConvolver(const float* response, int length, int maxBlockSize, int numChannels)
    : responseLength(std::max(1, length)), channels(juce::jlimit(1, 2, numChannels))
{
    std::vector<float> single(1, 0.0f);
    if (response == nullptr || length < 1)
    {
        response = single.data();
        length = 1;
    }
    const int block = std::max(32, juce::nextPowerOfTwo(std::max(1, maxBlockSize)));
    const int headLength = std::min(length, 16 * block);
    head = std::make_unique<Head>(response, headLength, block, channels);

    // Partition P starts at 2P: its work for a block then has a whole partition's time before it is due.
    int p = std::min(8 * block, maxPartition), start = headLength;
    while (start < length)
    {
        const int next = std::min(8 * p, maxPartition);
        const int end = next > p ? std::min(length, 2 * next) : length;
        levels.push_back(std::make_unique<Level>(response + start, end - start, p, start, channels));
        start = end;
        p = next;
    }
    scratch.assign((size_t) (channels * block), 0.0f);
}

NonUniformConvolver::~NonUniformConvolver() = default;

int NonUniformConvolver::getHeadBlockSize() const noexcept { return head->block; }

std::vector<int> NonUniformConvolver::getPartitionSizes() const
{
    std::vector<int> sizes { head->block };
    for (const auto& level : levels)
        sizes.push_back(level->p);
    return sizes;
}

void NonUniformConvolver::reset() noexcept
{
    head->reset();
    for (auto& level : levels)
        level->reset();
}

void NonUniformConvolver::process(const float* const* input, float* const* output, int numChannels, int n) noexcept
{
    numChannels = juce::jlimit(0, channels, numChannels);
    const int block = head->block;
    for (int done = 0; done < n;)
    {
        // Pieces end at the head's block boundaries, and so at every level's (they are multiples of it).
        const int m = std::min(n - done, block - head->position);
        const float* in[2] {};
        float* out[2] {};
        for (int c = 0; c < numChannels; ++c)
        {
            float* copy = scratch.data() + (size_t) (c * block);
            std::memcpy(copy, input[c] + done, sizeof(float) * (size_t) m);
            in[c] = copy;
            out[c] = output[c] + done;
        }
        head->processPiece(in, out, numChannels, m);
        for (auto& level : levels)
            level->processPiece(in, out, numChannels, m);
        done += m;
    }
}
