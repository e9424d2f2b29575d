#pragma once

#include <atomic>
#include <memory>
#include <vector>

// Hands immutable snapshots from a writer (message or load/save thread; the caller serialises writers)
// to ONE reader thread (the audio thread) without locks or allocation on the reader's side. The reader
// keeps the snapshot it last took until it takes a newer one; a replaced snapshot is deleted by a later
// publish (or the destructor) once the reader has let go of it, never by the reader.
//
// Reclamation is a two-slot hazard pointer: "held" is the reader's current snapshot, "pending" the one it
// is moving to, so that the reader can carry run state over from the old one to the new one while both
// are alive. All operations are sequentially consistent, which the hand-over relies on.
template <typename Snapshot>
class SnapshotExchange
{
public:
    SnapshotExchange() = default;

    // No reader may be running when the exchange dies.
    ~SnapshotExchange()
    {
        delete published.load();
        for (auto* s : retired)
            delete s;
    }

    //==== Writer side =================================================================================
    // Makes next the snapshot the reader takes from its next acquire on, and frees the replaced ones the
    // reader no longer holds. Allocates.
    void publish(std::unique_ptr<Snapshot> next)
    {
        if (auto* previous = published.exchange(next.release()))
            retired.push_back(previous);
        reclaim();
    }

    // The latest published snapshot; valid until the writer publishes again.
    const Snapshot* getPublished() const noexcept { return published.load(); }

    //==== Reader side (one thread) ====================================================================
    // The snapshot to use now, or null when nothing was ever published. When a newer one was published,
    // onSwitch(newer, previousOrNull) runs first while both stay alive. Wait-free unless a writer keeps
    // publishing while it runs; never allocates.
    template <typename OnSwitch>
    Snapshot* acquire(OnSwitch&& onSwitch) noexcept
    {
        auto* current = held.load();
        auto* latest = published.load();
        if (latest == current)
            return current;

        for (;;)
        {
            pending.store(latest);
            auto* again = published.load();
            if (again == latest)
                break;
            latest = again;
        }

        if (latest != nullptr)
            onSwitch(*latest, current);
        held.store(latest);
        pending.store(nullptr);
        return latest;
    }

    // The snapshot the reader took last; reader side only.
    Snapshot* getHeld() const noexcept { return held.load(); }

private:
    void reclaim()
    {
        // pending before held: a reader moving between the two is always seen in one of them.
        auto* inHand = pending.load();
        auto* inUse = held.load();

        std::vector<Snapshot*> kept;
        for (auto* s : retired)
        {
            if (s == inHand || s == inUse)
                kept.push_back(s);
            else
                delete s;
        }
        retired.swap(kept);
    }

    std::atomic<Snapshot*> published { nullptr };
    std::atomic<Snapshot*> held { nullptr };
    std::atomic<Snapshot*> pending { nullptr };
    std::vector<Snapshot*> retired; // writer side

    SnapshotExchange(const SnapshotExchange&) = delete;
    SnapshotExchange& operator=(const SnapshotExchange&) = delete;
};
