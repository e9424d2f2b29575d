#pragma once

#include <cstddef>

// Counts heap allocations made by the calling thread while a count is running. The test binary replaces
// the global operator new, so every allocation of our code and of JUCE passes through it.
namespace AllocationCounter
{
void start();
std::size_t stop(); // returns the allocations counted since start() on this thread

// Counts the allocations of one scope: `AllocationCounter::Scope s; ...; EXPECT_EQ(s.count(), 0u);`
class Scope
{
public:
    Scope() { start(); }
    ~Scope()
    {
        if (running)
            stop();
    }
    std::size_t count()
    {
        running = false;
        return stop();
    }

    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    bool running = true;
};
} // namespace AllocationCounter
