#pragma once

#include "modulation/oscillators/WavetableGrid.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>

// The process-wide cache of band-limited wavetable grids. Grids are requested by wave type, built on
// "WavetableRenderThread" without any lock, and published under the grid lock by a pointer insert; until
// then getGrid hands out a placeholder sine that is never marked ready.
class WavetableManager : public juce::Thread, public juce::ChangeBroadcaster
{
public:
    static constexpr int algorithmicKind = 1;
    static constexpr int samplesPerRow = 2048;
    static constexpr int algorithmicRows = 65;
    // The render thread's priority. Not juce::Thread::Priority::background: on Linux that is SCHED_IDLE,
    // which a loaded machine may not run for seconds, so a stop at shutdown would go unseen until the
    // thread is killed. The thread lowers its own share of the processor instead (run()).
    static constexpr auto renderPriority = juce::Thread::Priority::low;

    struct RenderJob
    {
        juce::String name;
        int kind = algorithmicKind;
        int number = 0;
        juce::String path;

        bool operator==(const RenderJob& other) const { return name == other.name; }
    };

    // The single instance, created on first use; each call asks for the render thread to be started.
    // The returned pointer does not own the instance.
    static std::shared_ptr<WavetableManager> getInstance();

    // Process code uses getInstance(); a private instance (tests, tools) starts its thread itself.
    WavetableManager();
    ~WavetableManager() override;

    // Starts the render thread from the message thread, once; it is stopped again at JUCE's shutdown.
    void startWhenSafe();

    // Any thread, the audio thread included: lookups only, and no allocation once a name is cached.
    void loadAlgorithmicWave(int waveType);
    void queueJob(const RenderJob& job);
    std::shared_ptr<WavetableGrid> getGrid(const juce::String& name) const;
    // The rendered grid of a wave type once it is published, else the placeholder. Takes no lock and
    // allocates nothing, for the audio thread (a juce::ReadWriteLock records each new reader thread).
    std::shared_ptr<WavetableGrid> getAlgorithmicGrid(int waveType) const;

    // "ALG_" followed by the wave type; small types come from a table, so no string is built.
    static juce::String getAlgorithmicName(int waveType);

    int getNumPendingJobs() const;

    // Grid builders; `stopper`, when given, abandons the build once it is asked to exit.
    static void buildBasicSine(WavetableGrid& grid);
    static void buildAlgorithmicGrid(WavetableGrid& grid, int waveType, juce::Thread* stopper = nullptr);

private:
    class StopAtShutdown;

    void run() override;
    bool takeNextJob(RenderJob& job);
    void publish(const juce::String& name, std::shared_ptr<WavetableGrid> grid);

    mutable juce::ReadWriteLock gridLock;
    juce::CriticalSection queueLock;
    std::map<juce::String, std::shared_ptr<WavetableGrid>> grids;
    juce::Array<RenderJob> pendingJobs;
    std::shared_ptr<WavetableGrid> placeholder;
    // Algorithmic grids are rendered once and never replaced: each slot is written once, before its flag.
    static constexpr int publishedSlots = 16;
    std::array<std::shared_ptr<WavetableGrid>, publishedSlots> publishedGrids;
    std::array<std::atomic<bool>, publishedSlots> published {};
    std::atomic<bool> started { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE(WavetableManager)
    JUCE_DECLARE_NON_COPYABLE(WavetableManager)
};
