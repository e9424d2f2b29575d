#pragma once

#include "framework/util/LockFreeQueue.h"

#include <array>
#include <atomic>

// A fixed number of display queues that are created on first request. A queue is fully set up before its
// slot is published, so the audio thread sees either no queue or a ready one; it reads a slot with peek().
template <int NumSlots>
class LockFreeQueueSlots
{
public:
    ~LockFreeQueueSlots()
    {
        for (auto& slot : slots)
            if (auto* q = slot.exchange(nullptr))
                q->decReferenceCount();
    }

    // Message thread: the queue of a slot, created with the given capacity the first time; null outside the slots.
    LockFreeQueue::Ptr get(int index, int capacity)
    {
        if (! juce::isPositiveAndBelow(index, NumSlots))
            return nullptr;
        auto& slot = slots[static_cast<size_t>(index)];
        if (auto* existing = slot.load(std::memory_order_acquire))
            return existing;

        auto* fresh = new LockFreeQueue();
        fresh->setTotalSize(capacity);
        fresh->incReferenceCount(); // the slot's own reference
        LockFreeQueue* expected = nullptr;
        if (! slot.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel))
        {
            fresh->decReferenceCount();
            return expected;
        }
        return fresh;
    }

    // Audio thread: the queue of a slot, or null when none was asked for yet. Never allocates.
    LockFreeQueue* peek(int index) const noexcept
    {
        return juce::isPositiveAndBelow(index, NumSlots)
                   ? slots[static_cast<size_t>(index)].load(std::memory_order_acquire)
                   : nullptr;
    }

private:
    std::array<std::atomic<LockFreeQueue*>, NumSlots> slots {};
};
