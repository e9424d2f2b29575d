#pragma once

#include "modulation/oscillators/WavetableManager.h"

#include <juce_dsp/juce_dsp.h>

#include <map>
#include <vector>

// Shared measuring helpers for the oscillator tests.
namespace OscillatorTestSupport
{
// Magnitudes of bins 0..size/2 of a real signal whose length is a power of two.
inline std::vector<float> magnitudes(const float* signal, int size)
{
    const juce::dsp::FFT fft(juce::roundToInt(std::log2((double) size)));
    std::vector<float> work((size_t) size * 2, 0.0f);
    std::copy(signal, signal + size, work.begin());
    fft.performFrequencyOnlyForwardTransform(work.data());
    work.resize((size_t) size / 2 + 1);
    return work;
}

// A grid of each wave type, built once per test process outside any manager.
inline const WavetableGrid& builtGrid(int waveType)
{
    static std::map<int, std::unique_ptr<WavetableGrid>> cache;
    auto& grid = cache[waveType];
    if (grid == nullptr)
    {
        grid = std::make_unique<WavetableGrid>();
        WavetableManager::buildAlgorithmicGrid(*grid, waveType);
        grid->ready = true;
    }
    return *grid;
}

inline std::shared_ptr<WavetableGrid> sharedGrid(int waveType)
{
    return std::shared_ptr<WavetableGrid>(std::shared_ptr<WavetableGrid> {},
                                          const_cast<WavetableGrid*>(&builtGrid(waveType)));
}

// Asks the process-wide manager for a grid and pumps the message loop until it is published.
inline std::shared_ptr<WavetableGrid> waitForSharedGrid(int waveType, int timeoutMs = 10000)
{
    auto manager = WavetableManager::getInstance();
    manager->loadAlgorithmicWave(waveType);
    const auto name = WavetableManager::getAlgorithmicName(waveType);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! manager->getGrid(name)->ready && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return manager->getGrid(name);
}
} // namespace OscillatorTestSupport
