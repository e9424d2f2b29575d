#pragma once

#include <atomic>

// A one-byte switch that one thread sets and another reads with no ordering against anything else: the
// band and routing flags that editors write on the message thread and the audio thread reads once per
// block. It reads and assigns like a plain bool.
class RelaxedFlag
{
public:
    constexpr RelaxedFlag(bool initial = false) noexcept : value(initial) {} // NOLINT: reads as a bool
    RelaxedFlag(const RelaxedFlag& other) noexcept : value(other.load()) {}

    RelaxedFlag& operator=(bool v) noexcept
    {
        value.store(v, std::memory_order_relaxed);
        return *this;
    }
    RelaxedFlag& operator=(const RelaxedFlag& other) noexcept { return *this = other.load(); }

    operator bool() const noexcept { return load(); } // NOLINT: reads as a bool
    bool load() const noexcept { return value.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> value;
};

static_assert(sizeof(RelaxedFlag) == 1);
