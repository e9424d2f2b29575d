#include "modulation/oscillators/PolyBlep.h"
#include "modulation/oscillators/WavetableManager.h"
#include "modulation/oscillators/OscillatorTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/BusyCores.h"
#include "support/ThreadsAfterShutdown.h"

#include <gtest/gtest.h>

#include <thread>

using namespace OscillatorTestSupport;

namespace
{
constexpr int rowSize = WavetableManager::samplesPerRow;

bool waitUntilReady(const WavetableManager& manager, const juce::String& name, int timeoutMs = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! manager.getGrid(name)->ready)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep(2);
    }
    return true;
}
} // namespace

TEST(WavetableManager, PlaceholderUntilRenderedThenFullGrid)
{
    WavetableManager manager;
    const auto before = manager.getGrid("ALG_3");
    EXPECT_FALSE(before->ready);
    EXPECT_EQ(before->rows, 1);
    EXPECT_EQ(before->samples, rowSize);

    manager.loadAlgorithmicWave(3);
    manager.startThread();
    ASSERT_TRUE(waitUntilReady(manager, "ALG_3"));

    const auto grid = manager.getGrid("ALG_3");
    EXPECT_EQ(grid->rows, 65);
    EXPECT_EQ(grid->samples, rowSize);
    EXPECT_NE(grid, before);
    EXPECT_FALSE(manager.getGrid("ALG_4")->ready);
}

TEST(WavetableManager, DuplicateRequestsMakeOneJob)
{
    WavetableManager manager;
    manager.loadAlgorithmicWave(2);
    manager.loadAlgorithmicWave(2);
    manager.queueJob({ "ALG_2", WavetableManager::algorithmicKind, 2, {} });
    EXPECT_EQ(manager.getNumPendingJobs(), 1);
    manager.loadAlgorithmicWave(0);
    EXPECT_EQ(manager.getNumPendingJobs(), 2);

    // Once published, a name is not queued again, and asking for it, as an audio callback does once per
    // block, allocates nothing.
    manager.startThread();
    ASSERT_TRUE(waitUntilReady(manager, "ALG_2"));
    ASSERT_TRUE(waitUntilReady(manager, "ALG_0"));
    manager.loadAlgorithmicWave(2);
    EXPECT_EQ(manager.getNumPendingJobs(), 0);

    AllocationCounter::Scope allocations;
    for (int block = 0; block < 4; ++block)
    {
        manager.loadAlgorithmicWave(2);
        EXPECT_TRUE(manager.getGrid(WavetableManager::getAlgorithmicName(2))->ready);
    }
    EXPECT_EQ(allocations.count(), 0u);
}

TEST(WavetableManager, PlaceholderIsTheBasicSine)
{
    WavetableManager manager;
    const auto placeholder = manager.getGrid("unknown");
    for (int level : { 0, 10 })
        for (int n : { 0, 256, 1000 })
            EXPECT_NEAR(placeholder->getRow(level, 0)[n], std::sin(juce::MathConstants<double>::twoPi * n / rowSize),
                        1.0e-6);
}

TEST(WavetableManager, NarrowestLevelKeepsFourTaperedHarmonics)
{
    const float expectedRatios[] = { 1.0f, 0.854f, 0.5f, 0.146f };
    for (int type = 0; type <= 5; ++type)
    {
        const auto& grid = builtGrid(type);
        for (int row : { 0, 32, 64 })
        {
            const auto wide = magnitudes(grid.getRow(0, row), rowSize);
            const auto narrow = magnitudes(grid.getRow(10, row), rowSize);
            for (int k = 1; k <= 4; ++k)
            {
                if (wide[(size_t) k] > 1.0f) // harmonics the shape has at all
                {
                    EXPECT_NEAR(narrow[(size_t) k] / wide[(size_t) k], expectedRatios[k - 1], 2.0e-3f)
                        << "type " << type << " row " << row << " harmonic " << k;
                }
            }

            float above = 0.0f;
            for (size_t k = 5; k < narrow.size(); ++k)
                above = std::max(above, narrow[k]);
            EXPECT_LT(above, 1.0e-3f) << "type " << type << " row " << row;
        }
    }
}

TEST(WavetableManager, NoLevelHasDcAndEachLevelStopsAtItsCutoff)
{
    for (int type : { 1, 3, 4, 5 })
    {
        const auto& grid = builtGrid(type);
        for (int level = 0; level < WavetableGrid::numLevels; ++level)
        {
            const auto spectrum = magnitudes(grid.getRow(level, 40), rowSize);
            EXPECT_LT(spectrum[0], 1.0e-2f) << "type " << type << " level " << level;

            const int cutoff = (rowSize / 2) >> level;
            const int taper = level == 0 ? 0 : (level < 7 ? std::min(512 >> level, 64) : 4);
            float above = 0.0f;
            for (size_t k = (size_t) (cutoff + taper); k < spectrum.size(); ++k)
                above = std::max(above, spectrum[k]);
            EXPECT_LT(above, 1.0e-2f) << "type " << type << " level " << level;
        }
    }
}

TEST(WavetableManager, SquareLevelZeroRollsOffTowardsNyquist)
{
    const auto spectrum = magnitudes(builtGrid(4).getRow(0, 32), rowSize);
    const auto peak = [&](int from, int to) {
        return *std::max_element(spectrum.begin() + from, spectrum.begin() + to);
    };
    // The half-cosine taper from harmonic 512 leaves almost nothing just below Nyquist, and Nyquist itself is gone.
    EXPECT_LT(peak(1000, 1024), 0.02f * peak(488, 512));
    EXPECT_LT(spectrum[1024], 1.0e-3f);

    // With both edges rounded, the odd harmonics keep close to 1/k well below the taper and stay under it
    // inside: folded-back alias energy of naive edges fills them in above the taper.
    const auto relative = [&](int k) { return spectrum[(size_t) k] * (float) k / spectrum[1]; };
    const auto taper = [](int k) {
        return 0.5f * (1.0f + std::cos(juce::MathConstants<float>::pi * (float) (k - 512) / 512.0f));
    };
    EXPECT_NEAR(relative(101), 1.0f, 0.05f);
    EXPECT_LT(relative(767), taper(767));
    EXPECT_LT(spectrum[100], 1.0e-3f * spectrum[101]); // even harmonics stay empty
}

TEST(WavetableManager, SineRowWithoutSkewIsExact)
{
    const float* row = builtGrid(0).getRow(0, 32);
    float worst = 0.0f;
    for (int n = 0; n < rowSize; ++n)
        worst = std::max(worst, std::abs(row[n] - (float) std::sin(juce::MathConstants<double>::twoPi * n / rowSize)));
    EXPECT_LT(worst, 1.0e-4f);
}

TEST(WavetableManager, SkewWarpsThePhase)
{
    // Row 64 holds sin(x + cos x) less its DC, row 0 sin(x - cos x): compare x = 0 with x = pi/2, where the warp is 0.
    const auto& grid = builtGrid(0);
    EXPECT_NEAR(grid.getRow(0, 64)[0] - grid.getRow(0, 64)[512], std::sin(1.0f) - 1.0f, 2.0e-3f);
    EXPECT_NEAR(grid.getRow(0, 0)[0] - grid.getRow(0, 0)[512], std::sin(-1.0f) - 1.0f, 2.0e-3f);
}

TEST(WavetableManager, NoiseDiffersPerRowAndPerBuild)
{
    WavetableGrid first, second;
    WavetableManager::buildAlgorithmicGrid(first, 5);
    WavetableManager::buildAlgorithmicGrid(second, 5);
    EXPECT_NE(first.getRow(0, 3)[100], first.getRow(0, 4)[100]);
    EXPECT_NE(first.getRow(0, 3)[100], second.getRow(0, 3)[100]);
}

TEST(PolyBlep, NeighboursMoveTowardsTheJumpMidpoint)
{
    // A falling jump (+1 to -1) a quarter sample after sample 10: sample 10 lies close to the jump and moves
    // most of the way to its midpoint, sample 11 lies three quarters after it and moves a little.
    float samples[16];
    std::fill(samples, samples + 11, 1.0f);
    std::fill(samples + 11, samples + 16, -1.0f);
    PolyBlep blep;
    blep.addEvent(10.25f, -2.0f);
    blep.processBlock(samples, 16);
    EXPECT_FLOAT_EQ(samples[10], 1.0f - 0.5625f);
    EXPECT_FLOAT_EQ(samples[11], -1.0f + 0.0625f);
    EXPECT_EQ(samples[9], 1.0f);
    EXPECT_EQ(samples[12], -1.0f);
    EXPECT_EQ(blep.getNumEvents(), 0);

    // A jump on a sample boundary corrects the same way from either side: the correction is continuous.
    float a[4] { 1.0f, 1.0f, -1.0f, -1.0f }, b[4] { 1.0f, 1.0f, -1.0f, -1.0f };
    PolyBlep atBoundary, justBefore;
    atBoundary.addEvent(2.0f, -2.0f);
    justBefore.addEvent(1.9999f, -2.0f);
    atBoundary.processBlock(a, 4);
    justBefore.processBlock(b, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a[i], b[i], 1.0e-3f);
    EXPECT_FLOAT_EQ(a[2], 0.0f);
}

TEST(WavetableManager, LookupsWhileGridsPublishAreSafe)
{
    WavetableManager manager;
    manager.startThread();
    std::atomic<bool> stop { false };
    std::atomic<int> readyCount { 0 };
    std::thread reader([&] {
        while (! stop)
        {
            for (int type = 0; type < 6; ++type)
            {
                const auto grid = manager.getGrid(WavetableManager::getAlgorithmicName(type));
                if (grid->ready)
                    readyCount += grid->getRow(10, grid->rows - 1)[5] > 2.0f ? 0 : 1; // reads the data
                manager.loadAlgorithmicWave(type);
            }
            // Round after round, but leaving the render thread its share of a machine with one or two
            // free cores: a reader that never yields makes the renders it waits for take twice as long.
            std::this_thread::yield();
        }
    });
    for (int type = 0; type < 6; ++type)
        manager.loadAlgorithmicWave(type);
    for (int type = 0; type < 6; ++type)
        EXPECT_TRUE(waitUntilReady(manager, WavetableManager::getAlgorithmicName(type)));
    stop = true;
    reader.join();
    EXPECT_GT(readyCount.load(), 0);
}

TEST(WavetableManager, DestructorStopsTheRenderThreadQuickly)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    {
        WavetableManager manager;
        manager.startThread();
        for (int type = 0; type < 6; ++type)
            manager.loadAlgorithmicWave(type);
        juce::Thread::sleep(5);
    }
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
}

// Every core busy with ordinary threads: the render thread, at the priority it is started with, still gets
// its turns, so it takes its jobs and sees the stop of its owner in time (it is killed otherwise).
TEST(WavetableManager, OnABusyMachineTheRenderThreadStillRunsAndStops)
{
    double stopMs = -1.0;
    {
        const BusyCores busy;
        WavetableManager manager;
        manager.startThread(WavetableManager::renderPriority);
        const int types = 6;
        for (int type = 0; type < types; ++type)
            manager.loadAlgorithmicWave(type);
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (manager.getNumPendingJobs() == types && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::yield();
        EXPECT_LT(manager.getNumPendingJobs(), types) << "the render thread never ran";

        const auto start = juce::Time::getMillisecondCounterHiRes();
        manager.stopThread(5000);
        stopMs = juce::Time::getMillisecondCounterHiRes() - start;
    }
    EXPECT_GE(stopMs, 0.0);
    EXPECT_LT(stopMs, 1000.0);
}

TEST(WavetableManager, SharedInstanceStartsItsThreadFromTheMessageLoop)
{
    const auto grid = waitForSharedGrid(1);
    EXPECT_TRUE(grid->ready);
    EXPECT_EQ(WavetableManager::getInstance().get(), WavetableManager::getInstance().get());
}

// The shared instance lives in static storage: its render thread must end with JUCE, in a process that
// used it, and not be left to the static destructors at exit.
TEST(WavetableManager, TheSharedRenderThreadEndsWithJuceNotAtProcessExit)
{
    ::setenv(ThreadsAfterShutdown::requestVariable, "1", 1);
    juce::ChildProcess child;
    const bool started = child.start(
        { juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName(),
          "--gtest_filter=WavetableManager.SharedInstanceStartsItsThreadFromTheMessageLoop" });
    ::unsetenv(ThreadsAfterShutdown::requestVariable);
    ASSERT_TRUE(started);

    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE(child.waitForProcessToFinish(60000)) << output;
    EXPECT_EQ(child.getExitCode(), 0u) << output;
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output;
    EXPECT_TRUE(output.contains(juce::String(ThreadsAfterShutdown::reportPrefix) + "1\n")) << output;
}
