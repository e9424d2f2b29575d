/*
 * Drives one effect block by block. The constructor remembers the shared rates and attaches the
 * shared play head, prepare sets the rates and sizes the buffers, and processBlock copies the
 * transport, runs the effect and checks the result. prepare has to come before a block, since the
 * block size and the buffer's memory come from it.
 */
#include "support/EffectHarness.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

EffectHarness::EffectHarness(InternalPlugin& effectToRun) : effect(effectToRun)
{
    auto& shared = effect.getSharedData();
    previousDeviceRate = shared.getDeviceSampleRate();
    previousInternalRate = shared.getInternalSampleRate();
    // A slot gives its effect a state of its own; a test does the same.
    effect.setLoadDefaultPreset(false);
    effect.setPlayHead(&effect.getSharedPlayHead());
}

// The effect is held by reference and must outlive the harness, because its play head and shared
// data are still used here.
EffectHarness::~EffectHarness()
{
    effect.setPlayHead(nullptr);
    auto& shared = effect.getSharedData();
    shared.setDeviceSampleRate(previousDeviceRate);
    shared.setInternalSampleRate(previousInternalRate);
}

void EffectHarness::prepare(double rate, int block, double deviceRate)
{
    sampleRate = rate;
    blockSize = block;
    auto& shared = effect.getSharedData();
    shared.setDeviceSampleRate(deviceRate < 0.0 ? rate : deviceRate);
    shared.setInternalSampleRate((float) rate);
    playHead.sampleRate = rate;
    effect.getSharedPlayHead().updateFromDAW(&playHead);

    effect.setRateAndBufferSizeDetails(rate, block);
    effect.prepareToPlay(rate, block);
    buffer.setSize(2, block);
    buffer.clear();
    // Space reserved ahead of time, so that events added within it cost no allocation while the
    // blocks are being counted.
    midi.ensureSize(4096);
}

void EffectHarness::processBlock(int numSamples)
{
    jassert(numSamples <= blockSize);
    // Keeps the samples already filled in, and the memory too, so a shorter block doesn't
    // reallocate.
    buffer.setSize(2, numSamples, true, false, true);
    midi.clear();
    std::size_t allocations = 0;
    {
        AllocationCounter::Scope scope;
        effect.getSharedPlayHead().updateFromDAW(&playHead);
        effect.processBlock(buffer, midi);
        // Read while the scope is open; the failure messages below allocate themselves and must
        // stay outside the count.
        allocations = scope.count();
    }
    playHead.advance(numSamples);

    if (checkBlocks)
    {
        // One report per kind for the harness's lifetime, so a lasting fault doesn't repeat in
        // later blocks.
        if (allocations != 0 && ! reportedAllocation)
        {
            reportedAllocation = true;
            ADD_FAILURE() << effect.getName() << ": " << allocations << " allocations in block " << blocksRun;
        }
        const auto health = Meters::health(buffer);
        if (! health.allClean() && ! reportedBadSample)
        {
            reportedBadSample = true;
            ADD_FAILURE() << effect.getName() << ": block " << blocksRun << " has " << health.nans << " NaN, "
                          << health.infinities << " infinite and " << health.subnormals << " subnormal samples";
        }
    }
    ++blocksRun;
}

void EffectHarness::processBlocks(int numBlocks, const Fill& fill, const Inspect& inspect)
{
    for (int b = 0; b < numBlocks; ++b)
    {
        // Back to full length after a shorter block. Old output may remain, so fill should write
        // every sample.
        buffer.setSize(2, blockSize, false, false, true);
        if (fill)
            fill(buffer, b);
        else
            buffer.clear();
        processBlock(blockSize);
        if (inspect)
            inspect(buffer, b);
    }
}

std::vector<float> EffectHarness::render(int numSamples, const Fill& fill)
{
    std::vector<float> out;
    out.reserve((size_t) numSamples);
    // Asked for 1000 samples at a block size of 256, this runs 4 blocks and drops the last 24
    // samples.
    for (int b = 0; (int) out.size() < numSamples; ++b)
    {
        buffer.setSize(2, blockSize, false, false, true);
        if (fill)
            fill(buffer, b);
        else
            buffer.clear();
        processBlock(blockSize);
        const float* x = buffer.getReadPointer(0);
        for (int i = 0; i < blockSize && (int) out.size() < numSamples; ++i)
            out.push_back(x[i]);
    }
    return out;
}
