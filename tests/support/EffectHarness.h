#pragma once

#include "support/Meters.h"
#include "support/ScriptedPlayHead.h"

#include "framework/plugin/InternalPlugin.h"

#include <functional>
#include <vector>

// Runs one built-in effect as an effects-chain slot would, without a chain: the shared data's device and
// internal rates are set (effects read both), the scripted transport is copied into the shared play head
// before every block (as the master does), and the effect runs through its own preparation and block
// pipeline. Every block, the first included, is checked for finite, non-subnormal output and for zero
// allocations; failures are reported with the block's number. The shared rates are restored afterwards.
class EffectHarness
{
public:
    using Fill = std::function<void(juce::AudioBuffer<float>& block, int blockIndex)>;
    using Inspect = std::function<void(const juce::AudioBuffer<float>& block, int blockIndex)>;

    explicit EffectHarness(InternalPlugin& effectToRun);
    ~EffectHarness();

    // deviceRate < 0 means the same as sampleRate.
    void prepare(double sampleRate, int blockSize, double deviceRate = -1.0);

    // Processes the buffer as it stands (its first numSamples samples; at most the prepared size).
    void processBlock(int numSamples);
    void processBlock() { processBlock(blockSize); }
    // Runs blocks of the prepared size; without fill the input is silence.
    void processBlocks(int numBlocks, const Fill& fill = {}, const Inspect& inspect = {});
    // Channel 0 of numSamples of output (whole blocks, the last one cut), from the given input.
    std::vector<float> render(int numSamples, const Fill& fill = {});

    juce::AudioBuffer<float>& getBuffer() noexcept { return buffer; }
    ScriptedPlayHead& getPlayHead() noexcept { return playHead; }
    int getBlockSize() const noexcept { return blockSize; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlocksRun() const noexcept { return blocksRun; }

    // On by default; a test of deliberately bad output switches them off.
    bool checkBlocks = true;

private:
    InternalPlugin& effect;
    ScriptedPlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double sampleRate = 0.0, previousDeviceRate = 0.0;
    float previousInternalRate = 0.0f;
    int blockSize = 0, blocksRun = 0;
    bool reportedAllocation = false, reportedBadSample = false;
};
