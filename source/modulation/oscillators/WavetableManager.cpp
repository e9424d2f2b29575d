#include "modulation/oscillators/WavetableManager.h"

#include "modulation/oscillators/PolyBlep.h"
#include "modulation/oscillators/WaveMath.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

#if JUCE_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace
{
// A niceness of 10 leaves the render thread a tenth of an ordinary thread's share under load, but a share:
// it still runs, and so sees a request to stop.
void yieldTheProcessorToOthers()
{
#if JUCE_LINUX
    (void) setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}

constexpr int fftOrder = 11;
constexpr int nyquistBin = WavetableManager::samplesPerRow / 2;
constexpr int maxEventsPerRow = 16;
constexpr int cachedNames = 16;

bool shouldStop(juce::Thread* stopper) { return stopper != nullptr && stopper->threadShouldExit(); }

float raisedCosine(int k, int start, int width)
{
    return 0.5f * (1.0f + std::cos(WaveMath::pi * (float) (k - start) / (float) width));
}

// Bins k of a real-only transform sit at [2k, 2k + 1] of the work buffer.
void scaleBin(float* spectrum, int k, float gain)
{
    spectrum[2 * k] *= gain;
    spectrum[2 * k + 1] *= gain;
}

float warpedPhase(int n, float skew)
{
    const float x = std::fmod((float) n / (float) WavetableManager::samplesPerRow * WaveMath::twoPi, WaveMath::twoPi);
    return skew != 0.0f ? WaveMath::modAngle(x + skew * std::cos(x)) : x;
}

float naiveSample(int waveType, float w, juce::Random& random)
{
    using namespace WaveMath;
    switch (waveType)
    {
        case 0: return std::sin(w);
        case 1: return -(std::fmod(w + pi, twoPi) / pi - 1.0f);
        case 2: return std::fmod(w + pi, twoPi) / pi - 1.0f;
        case 3:
        {
            const float t = std::fmod(w + 0.5f * pi, twoPi) / twoPi;
            const float v = (t < 0.5f ? 2.0f * t : 1.0f - 2.0f * (t - 0.5f)) - 0.5f;
            return 2.0f * v;
        }
        case 4: return w >= pi ? -1.0f : 1.0f;
        case 5: return 2.0f * random.nextFloat() - 1.0f;
        default: return 0.0f;
    }
}

// Records a jump between samples of a cyclic row; a jump across the row's ends is recorded on both sides.
void addCyclicJump(PolyBlep& steps, float position, float height)
{
    constexpr int n = WavetableManager::samplesPerRow;
    if (steps.getNumEvents() + 2 > maxEventsPerRow)
        return;
    steps.addEvent(position, height);
    if (position > (float) (n - 1))
        steps.addEvent(position - (float) n, height);
    else if (position <= 0.0f)
        steps.addEvent(position + (float) n, height);
}

// The jumps of the naive shapes, where the warped phase passes pi (square and saws) or wraps (square).
void addShapeJumps(PolyBlep& steps, int waveType, float previousW, float w, int sample)
{
    using namespace WaveMath;
    const float before = (float) sample - 1.0f;
    if (w < previousW) // the warped phase wrapped past 2pi
    {
        if (waveType == 4)
            addCyclicJump(steps, before + (twoPi - previousW) / (w + twoPi - previousW), 2.0f);
        return;
    }
    if (previousW < pi && w >= pi)
    {
        const float height = waveType == 4 ? -2.0f : (waveType == 1 ? 2.0f : -2.0f);
        addCyclicJump(steps, before + (pi - previousW) / (w - previousW), height);
    }
}

// One skew row at level 0: the naive shape, its jumps rounded, then band-limited so that harmonics
// 512..1023 fade out by a half cosine and DC and Nyquist are gone.
float buildLevelZeroRow(float* row, int waveType, float skew, juce::Random& random, const juce::dsp::FFT& fft,
                        float* work)
{
    constexpr int n = WavetableManager::samplesPerRow;
    PolyBlep steps;
    PolyBlamp ramps;
    const bool hasJumps = waveType == 1 || waveType == 2 || waveType == 4;
    float previousW = warpedPhase(n - 1, skew);
    for (int i = 0; i < n; ++i)
    {
        const float w = warpedPhase(i, skew);
        row[i] = naiveSample(waveType, w, random);
        if (hasJumps)
            addShapeJumps(steps, waveType, previousW, w, i);
        previousW = w;
    }
    steps.processBlock(row, n);
    ramps.processBlock(row, n);

    std::fill(work, work + 2 * n, 0.0f);
    std::copy(row, row + n, work);
    fft.performRealOnlyForwardTransform(work);
    const float mean = work[0] / (float) n;
    scaleBin(work, 0, 0.0f);
    scaleBin(work, nyquistBin, 0.0f);
    for (int k = nyquistBin / 2; k < nyquistBin; ++k)
        scaleBin(work, k, raisedCosine(k, nyquistBin / 2, nyquistBin / 2));
    fft.performRealOnlyInverseTransform(work);
    std::copy(work, work + n, row);
    return mean;
}

// Level L keeps harmonics up to 1024 >> L and fades the next few out by a raised cosine.
void buildNarrowerRow(const float* source, float* destination, int level, const juce::dsp::FFT& fft, float* work)
{
    constexpr int n = WavetableManager::samplesPerRow;
    const int cutoff = nyquistBin >> level;
    const int taper = level < 7 ? std::min(512 >> level, 64) : 4;

    std::fill(work, work + 2 * n, 0.0f);
    std::copy(source, source + n, work);
    fft.performRealOnlyForwardTransform(work);
    for (int k = cutoff + 1; k <= nyquistBin; ++k)
        scaleBin(work, k, k < cutoff + taper && k < nyquistBin ? raisedCosine(k, cutoff, taper) : 0.0f);
    fft.performRealOnlyInverseTransform(work);
    std::copy(work, work + n, destination);
}
} // namespace

//==============================================================================
// Message thread and set-up

// The shared instance lives in static storage, so without this its render thread would run on past
// JUCE's shutdown and be stopped only by the static destructors at exit; it would then end while they
// take apart JUCE's thread bookkeeping and the rest of what it uses, and crash the exiting process now
// and then. Stopped here, while JUCE is whole, it never outlives JUCE. A later start of JUCE in the same
// process (a host that opens the plug-in again) starts it anew.
class WavetableManager::StopAtShutdown : private juce::DeletedAtShutdown
{
public:
    explicit StopAtShutdown(WavetableManager& m) : manager(&m) {}

    ~StopAtShutdown() override
    {
        if (auto* m = manager.get())
        {
            m->stopThread(shutdownStopTimeoutMs);
            m->started = false;
        }
    }

private:
    // A grid build checks for the stop between rows; this only bounds a machine that is badly overloaded.
    static constexpr int shutdownStopTimeoutMs = 10000;

    juce::WeakReference<WavetableManager> manager;

    JUCE_DECLARE_NON_COPYABLE(StopAtShutdown)
};

std::shared_ptr<WavetableManager> WavetableManager::getInstance()
{
    static WavetableManager instance;
    static const std::shared_ptr<WavetableManager> shared(&instance, [](WavetableManager*) {});
    instance.startWhenSafe();
    return shared;
}

WavetableManager::WavetableManager() : juce::Thread("WavetableRenderThread")
{
    placeholder = std::make_shared<WavetableGrid>();
    buildBasicSine(*placeholder);
    pendingJobs.ensureStorageAllocated(32);
    (void) getAlgorithmicName(0); // fills the name table before any audio thread asks for it
}

WavetableManager::~WavetableManager()
{
    stopThread(1000);
    masterReference.clear();
    placeholder.reset();
    pendingJobs.clear();
    grids.clear();
}

void WavetableManager::startWhenSafe()
{
    if (started.exchange(true))
        return;

    juce::WeakReference<WavetableManager> weakThis(this);
    const bool posted = juce::MessageManager::callAsync([weakThis] {
        if (auto* manager = weakThis.get())
            if (! manager->isThreadRunning() && manager->startThread(renderPriority))
                new StopAtShutdown(*manager); // deleted at JUCE's shutdown
    });
    if (! posted)
        started = false; // no message loop yet: a later call tries again
}

//==============================================================================
// Any thread, the audio thread included

juce::String WavetableManager::getAlgorithmicName(int waveType)
{
    static const auto names = [] {
        std::array<juce::String, cachedNames> table;
        for (int i = 0; i < cachedNames; ++i)
            table[(size_t) i] = "ALG_" + juce::String(i);
        return table;
    }();
    if (waveType >= 0 && waveType < cachedNames)
        return names[(size_t) waveType];
    return "ALG_" + juce::String(waveType);
}

void WavetableManager::loadAlgorithmicWave(int waveType)
{
    queueJob({ getAlgorithmicName(waveType), algorithmicKind, waveType, {} });
}

void WavetableManager::queueJob(const RenderJob& job)
{
    {
        const juce::ScopedReadLock sl(gridLock);
        if (grids.find(job.name) != grids.end())
            return;
    }
    {
        const juce::ScopedLock sl(queueLock);
        if (pendingJobs.contains(job))
            return;
        pendingJobs.add(job);
    }
    notify();
}

std::shared_ptr<WavetableGrid> WavetableManager::getGrid(const juce::String& name) const
{
    const juce::ScopedReadLock sl(gridLock);
    const auto found = grids.find(name);
    return found != grids.end() ? found->second : placeholder;
}

std::shared_ptr<WavetableGrid> WavetableManager::getAlgorithmicGrid(int waveType) const
{
    if (waveType >= 0 && waveType < publishedSlots && published[(size_t) waveType].load(std::memory_order_acquire))
        return publishedGrids[(size_t) waveType];
    return placeholder;
}

int WavetableManager::getNumPendingJobs() const
{
    const juce::ScopedLock sl(queueLock);
    return pendingJobs.size();
}

//==============================================================================
// Render thread

void WavetableManager::run()
{
    yieldTheProcessorToOthers();
    while (! threadShouldExit())
    {
        RenderJob job;
        if (! takeNextJob(job))
        {
            wait(500);
            continue;
        }

        if (job.kind != algorithmicKind)
            continue;

        auto grid = std::make_shared<WavetableGrid>();
        grid->samples = samplesPerRow;
        buildAlgorithmicGrid(*grid, job.number, this);
        grid->ready = true;
        const bool firstOfItsType = juce::isPositiveAndBelow(job.number, publishedSlots)
                                    && job.name == getAlgorithmicName(job.number)
                                    && ! published[(size_t) job.number].load();
        if (firstOfItsType)
            publishedGrids[(size_t) job.number] = grid;
        publish(job.name, std::move(grid));
        if (firstOfItsType)
            published[(size_t) job.number].store(true, std::memory_order_release);
        sendChangeMessage();
    }
}

bool WavetableManager::takeNextJob(RenderJob& job)
{
    const juce::ScopedLock sl(queueLock);
    if (pendingJobs.isEmpty())
        return false;
    job = pendingJobs.removeAndReturn(0);
    return true;
}

void WavetableManager::publish(const juce::String& name, std::shared_ptr<WavetableGrid> grid)
{
    // The map node is made outside the lock, so the write lock covers a pointer insert or swap only;
    // a replaced grid is released after the lock, by whoever holds it last.
    std::map<juce::String, std::shared_ptr<WavetableGrid>> node;
    node.emplace(name, std::move(grid));
    {
        const juce::ScopedWriteLock sl(gridLock);
        auto existing = grids.find(name);
        if (existing != grids.end())
            std::swap(existing->second, node.begin()->second);
        else
            grids.insert(node.extract(node.begin()));
    }
}

void WavetableManager::buildBasicSine(WavetableGrid& grid)
{
    grid.allocate(1, samplesPerRow);
    float* first = grid.getRow(0, 0);
    for (int n = 0; n < samplesPerRow; ++n)
        first[n] = (float) std::sin(juce::MathConstants<double>::twoPi * n / samplesPerRow);
    for (int level = 1; level < WavetableGrid::numLevels; ++level)
        std::copy(first, first + samplesPerRow, grid.getRow(level, 0));
}

void WavetableManager::buildAlgorithmicGrid(WavetableGrid& grid, int waveType, juce::Thread* stopper)
{
    grid.allocate(algorithmicRows, samplesPerRow);
    const juce::dsp::FFT fft(fftOrder);
    std::vector<float> work(2 * samplesPerRow);
    // A fresh seed per build, so that every build of the noise grid differs.
    static std::atomic<juce::int64> buildCount { 0 };
    juce::Random random(juce::Time::getHighResolutionTicks() + 7919 * ++buildCount);

    for (int r = 0; r < algorithmicRows; ++r)
    {
        if (shouldStop(stopper))
            return;
        const float skew = 2.0f * (float) r / (float) (algorithmicRows - 1) - 1.0f;
        grid.rowMeans[r] = buildLevelZeroRow(grid.getRow(0, r), waveType, skew, random, fft, work.data());
    }

    for (int level = 1; level < WavetableGrid::numLevels; ++level)
        for (int r = 0; r < algorithmicRows; ++r)
        {
            if (shouldStop(stopper))
                return;
            buildNarrowerRow(grid.getRow(0, r), grid.getRow(level, r), level, fft, work.data());
        }
}
