#pragma once

#include <array>

// One pending change of the platter's speed: at `time` (deck samples from the start of the current block)
// the speed heads for `speed` (1.0 nominal).
struct PlatterEvent
{
    double time = 0.0;
    float speed = 0.0f;
    float weight = 1.0f;
};

// The platter's pending speed changes in arrival order, in fixed storage: the audio thread adds and
// consumes them without allocating. A full ring drops what arrives.
class PlatterEventRing
{
public:
    static constexpr int capacity = 1024;

    bool isEmpty() const noexcept { return count == 0; }
    int size() const noexcept { return count; }
    void clear() noexcept { head = count = 0; }

    bool add(const PlatterEvent& e) noexcept
    {
        if (count == capacity)
            return false;
        slots[static_cast<size_t>((head + count) % capacity)] = e;
        ++count;
        return true;
    }

    // Oldest and newest; only when not empty.
    const PlatterEvent& front() const noexcept { return slots[static_cast<size_t>(head)]; }
    const PlatterEvent& back() const noexcept { return slots[static_cast<size_t>((head + count - 1) % capacity)]; }
    const PlatterEvent& operator[](int i) const noexcept { return slots[static_cast<size_t>((head + i) % capacity)]; }

    PlatterEvent takeFront() noexcept
    {
        const auto e = front();
        head = (head + 1) % capacity;
        --count;
        return e;
    }

    // Keeps the times relative to the next block.
    void shiftTimes(double by) noexcept
    {
        for (int i = 0; i < count; ++i)
            slots[static_cast<size_t>((head + i) % capacity)].time += by;
    }

private:
    std::array<PlatterEvent, capacity> slots {};
    int head = 0;
    int count = 0;
};
