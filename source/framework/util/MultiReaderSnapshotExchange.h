#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// SnapshotExchange for a fixed number of reader threads: each reader has its own index and its own pair of
// hazard slots, takes the newest snapshot when it starts a block or a read, and keeps the one it took until
// then. Readers never lock, wait or allocate; a replaced snapshot is deleted by the writer (a later publish,
// reclaim() or the destructor) once no reader holds it. The caller serialises writers.
template <typename Snapshot, int numReaders>
class MultiReaderSnapshotExchange
{
public:
    MultiReaderSnapshotExchange() = default;

    // No reader may be running when the exchange dies.
    ~MultiReaderSnapshotExchange()
    {
        delete published.load();
        for (auto* s : retired)
            delete s;
    }

    //==== Writer side =================================================================================
    // Makes next the snapshot every reader takes from its next acquire on. Allocates.
    void publish(std::unique_ptr<Snapshot> next)
    {
        if (auto* previous = published.exchange(next.release()))
            retired.push_back(previous);
        reclaim();
    }

    // Deletes the replaced snapshots no reader holds any more.
    void reclaim()
    {
        std::vector<Snapshot*> kept;
        for (auto* s : retired)
        {
            bool inUse = false;
            // pending before held: a reader moving between the two is always seen in one of them.
            for (const auto& slot : slots)
                inUse = inUse || slot.pending.load() == s || slot.held.load() == s;
            if (inUse)
                kept.push_back(s);
            else
                delete s;
        }
        retired.swap(kept);
    }

    // The latest published snapshot; valid until the writer publishes again.
    Snapshot* getPublished() const noexcept { return published.load(); }
    size_t getNumRetired() const noexcept { return retired.size(); }

    //==== Reader side (reader is this thread's own index, 0 .. numReaders - 1) =======================
    // The snapshot to use now, or null when nothing was ever published.
    Snapshot* acquire(int reader) noexcept
    {
        auto& slot = slots[(size_t) reader];
        auto* current = slot.held.load();
        auto* latest = published.load();
        if (latest == current)
            return current;

        for (;;)
        {
            slot.pending.store(latest);
            auto* again = published.load();
            if (again == latest)
                break;
            latest = again;
        }
        slot.held.store(latest);
        slot.pending.store(nullptr);
        return latest;
    }

    // The snapshot the reader took last.
    Snapshot* getHeld(int reader) const noexcept { return slots[(size_t) reader].held.load(); }

private:
    struct Slot
    {
        std::atomic<Snapshot*> held { nullptr };
        std::atomic<Snapshot*> pending { nullptr };
    };

    std::atomic<Snapshot*> published { nullptr };
    std::array<Slot, (size_t) numReaders> slots;
    std::vector<Snapshot*> retired; // writer side

    MultiReaderSnapshotExchange(const MultiReaderSnapshotExchange&) = delete;
    MultiReaderSnapshotExchange& operator=(const MultiReaderSnapshotExchange&) = delete;
};
