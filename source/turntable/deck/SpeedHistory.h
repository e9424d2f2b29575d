#pragma once

#include <array>
#include <atomic>

// The last 400 speeds of a deck, one every 32 samples, for the screens. The audio thread appends; a
// screen reads on the message thread. Fixed storage and an atomic write count: nothing allocates, nothing
// waits, and a reader sees whole values (possibly one block newer than the count it read).
class SpeedHistory
{
public:
    static constexpr int capacity = 400;

    void push(float speed) noexcept
    {
        const auto count = written.load(std::memory_order_relaxed);
        values[static_cast<size_t>(count % capacity)].store(speed, std::memory_order_relaxed);
        written.store(count + 1, std::memory_order_release);
    }

    int size() const noexcept
    {
        const auto count = written.load(std::memory_order_acquire);
        return count < capacity ? static_cast<int>(count) : capacity;
    }

    // 0 is the oldest value held, size() - 1 the newest; 0 outside.
    float get(int index) const noexcept
    {
        const auto count = written.load(std::memory_order_acquire);
        const auto held = count < capacity ? count : static_cast<unsigned long long>(capacity);
        if (index < 0 || static_cast<unsigned long long>(index) >= held)
            return 0.0f;
        const auto position = (count - held + static_cast<unsigned long long>(index)) % capacity;
        return values[static_cast<size_t>(position)].load(std::memory_order_relaxed);
    }

    void clear() noexcept { written.store(0, std::memory_order_release); }

private:
    std::array<std::atomic<float>, capacity> values {};
    std::atomic<unsigned long long> written { 0 };
};
