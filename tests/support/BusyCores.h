#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>
#include <vector>

// Every core spinning at ordinary priority for as long as the object lives, so that the threads under test
// are starved the way they are on a loaded machine. Nothing spins when made with false.
class BusyCores
{
public:
    explicit BusyCores(bool on = true)
    {
        const auto cores = on ? juce::jmax(1u, std::thread::hardware_concurrency()) : 0u;
        for (unsigned i = 0; i < cores; ++i)
            spinners.emplace_back([this] {
                while (! stop.load(std::memory_order_relaxed))
                {}
            });
    }

    ~BusyCores()
    {
        stop = true;
        for (auto& t : spinners)
            t.join();
    }

private:
    std::atomic<bool> stop { false };
    std::vector<std::thread> spinners;

    JUCE_DECLARE_NON_COPYABLE(BusyCores)
};
