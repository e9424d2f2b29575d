#include "modulation/oscillators/WaveGenerator.h"
#include "modulation/oscillators/OscillatorTestSupport.h"

#include <gtest/gtest.h>

using namespace OscillatorTestSupport;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

WavetableGrid notReady()
{
    WavetableGrid grid;
    WavetableManager::buildBasicSine(grid);
    return grid;
}
} // namespace

TEST(WaveGenerator, AnalyticShapesWithoutAReadyGrid)
{
    const auto placeholder = notReady();
    WaveGenerator generator;
    struct Case
    {
        int type;
        float phase;
        float expected;
    };
    const Case cases[] = {
        { WaveGenerator::square, pi, -1.0f },      { WaveGenerator::square, pi - 0.001f, 1.0f },
        { WaveGenerator::fallingSaw, 0.0f, 1.0f }, { WaveGenerator::risingSaw, 0.0f, -1.0f },
        { WaveGenerator::triangle, 0.0f, -1.0f },  { WaveGenerator::triangle, pi, 1.0f },
        { WaveGenerator::sine, pi / 2, 1.0f },     { 17, pi / 2, 1.0f },
        { WaveGenerator::square, -pi / 2, -1.0f }, { WaveGenerator::risingSaw, 5.0f * pi, 0.0f },
    };
    for (const auto& c : cases)
    {
        generator.setWaveType(c.type);
        EXPECT_NEAR(generator.getValueAt(&placeholder, c.phase, 1.0f), c.expected, 1.0e-5f)
            << c.type << " at " << c.phase;
        EXPECT_NEAR(generator.getValueAt(nullptr, c.phase, 1.0f), c.expected, 1.0e-5f) << c.type << " at " << c.phase;
    }
}

TEST(WaveGenerator, ReadsTheRenderedSineAtFullAmplitude)
{
    ASSERT_TRUE(waitForSharedGrid(WaveGenerator::sine)->ready);
    WaveGenerator generator;
    EXPECT_NEAR(generator.getValueAt(pi / 2, 1.0f), 1.0f, 1.0e-4f);
    EXPECT_NEAR(generator.getValueAt(3 * pi / 2, 1.0f), -1.0f, 1.0e-4f);
    EXPECT_NEAR(generator.getValueAt(1.0f, 1.0f), std::sin(1.0f), 1.0e-4f);
}

TEST(WaveGenerator, SkewWarpsThePhaseOnceWithOrWithoutAGrid)
{
    // The rows of a grid already hold the warp of their skew, so a grid read and the analytic shape agree.
    const auto& grid = builtGrid(WaveGenerator::sine);
    WaveGenerator generator;
    for (float skew : { -0.5f, 0.0f, 0.5f })
    {
        generator.setSkew(skew);
        float worst = 0.0f;
        for (int k = 0; k < 400; ++k)
        {
            const float phase = 2.0f * pi * (float) k / 400.0f;
            const float analytic = generator.getValueAt(nullptr, phase, 1.0f);
            EXPECT_NEAR(analytic, std::sin(phase + skew * std::cos(phase)), 1.0e-5f);
            worst = std::max(worst, std::abs(generator.getValueAt(&grid, phase, 1.0f) - analytic));
        }
        EXPECT_LT(worst, 1.0e-3f) << "skew " << skew;
    }
}

TEST(WaveGenerator, ReadingManyPhasesAtOnceGivesEachSingleReadBitForBit)
{
    // Phases inside the turn, at its edges and outside it, over a rendered grid and over the analytic shapes
    // (no grid, or one not ready), with and without skew.
    const auto& grid = builtGrid(WaveGenerator::sine);
    const auto placeholder = notReady();
    std::vector<float> phases;
    for (int k = 0; k <= 500; ++k)
        phases.push_back(2.0f * pi * (float) k / 500.0f);
    for (float p : { -0.0f, -1.0f, 7.0f, 40.0f * pi + 0.3f, std::nextafter(2.0f * pi, 0.0f) })
        phases.push_back(p);

    WaveGenerator generator;
    for (const WavetableGrid* table : { &grid, &placeholder, (const WavetableGrid*) nullptr })
        for (int type : { (int) WaveGenerator::sine, (int) WaveGenerator::triangle, (int) WaveGenerator::square,
                          (int) WaveGenerator::risingSaw })
            for (float skew : { 0.0f, 0.4f })
            {
                generator.setWaveType(type);
                generator.setSkew(skew);
                auto values = phases;
                generator.getValuesAt(table, values.data(), (int) values.size());
                for (size_t i = 0; i < phases.size(); ++i)
                    ASSERT_EQ(values[i], generator.getValueAt(table, phases[i], 1.0f))
                        << "type " << type << ", skew " << skew << ", phase " << phases[i];
            }
}

TEST(WaveGenerator, DepthSelectsTheBandLimitLevel)
{
    const auto& grid = builtGrid(WaveGenerator::square);
    WaveGenerator generator;
    generator.setWaveType(WaveGenerator::square);
    // Level 10 keeps harmonics 1 to 4 only: a rounded square whose peak at pi/2 is about 4/pi (1 + ...).
    const auto valueWithDepth = [&](float depth, float phase) {
        generator.setBlepOvertoneDepth(depth);
        return generator.getValueAt(&grid, phase, 1.0f);
    };
    EXPECT_NEAR(valueWithDepth(100.0f, pi / 2), grid.getRow(10, 32)[512], 1.0e-5f);
    EXPECT_NEAR(valueWithDepth(0.0f, pi / 2), grid.getRow(0, 32)[512], 1.0e-5f);
    EXPECT_NEAR(valueWithDepth(250.0f, pi / 2), grid.getRow(10, 32)[512], 1.0e-5f);

    // Narrower levels have smaller slopes at the edge: compare the rise across the jump at 0.
    const float wide = valueWithDepth(0.0f, 0.01f) - valueWithDepth(0.0f, -0.01f);
    const float narrow = valueWithDepth(100.0f, 0.01f) - valueWithDepth(100.0f, -0.01f);
    EXPECT_GT(wide, 10.0f * narrow);

    // A pitch ratio above 1 moves down two levels per octave.
    generator.setBlepOvertoneDepth(100.0f);
    EXPECT_NEAR(generator.getValueAt(&grid, pi / 2 + 0.001f, 2.0f), grid.getRow(8, 32)[512], 2.0e-3f);
}

TEST(WaveGenerator, SceneRoundTripKeepsSettingsAndForcesHardSync)
{
    WaveGenerator source;
    source.setWaveType(WaveGenerator::triangle);
    source.setVolume(0.7f);
    source.setPan(0.2f);
    source.setSkew(-0.4f);
    source.setBlepOvertoneDepth(80.0f);
    source.setToneOffset(7.3f);
    source.setStereo(true);
    source.setHardSync(false);
    source.getPhaseSmoother().target = 1.25f;

    juce::ValueTree scene("LFO");
    source.saveScene(scene);
    EXPECT_FALSE((bool) scene.getProperty("hardSync"));

    WaveGenerator restored;
    restored.prepareToPlay(88200.0f);
    restored.loadScene(scene);
    EXPECT_EQ(restored.getWaveType(), WaveGenerator::triangle);
    EXPECT_FLOAT_EQ(restored.getVolume(), 0.7f);
    EXPECT_FLOAT_EQ(restored.getPan(), 0.2f);
    EXPECT_FLOAT_EQ(restored.getSkew(), -0.4f);
    EXPECT_FLOAT_EQ(restored.getBlepOvertoneDepth(), 80.0f);
    EXPECT_NEAR(restored.getToneOffset(), 7.3f, 1.0e-5f);
    EXPECT_TRUE(restored.isStereo());
    EXPECT_TRUE(restored.isHardSync());

    // The phase ramps to its new target over 50 ms at the prepared rate.
    auto& phase = restored.getPhaseSmoother();
    EXPECT_FLOAT_EQ(phase.target, 1.25f);
    EXPECT_EQ(phase.countdown, 4410);

    // Missing keys fall back to their defaults; volume and pan keep the present values.
    WaveGenerator defaults;
    defaults.setVolume(0.3f);
    defaults.loadScene(juce::ValueTree("LFO"));
    EXPECT_EQ(defaults.getWaveType(), 0);
    EXPECT_FLOAT_EQ(defaults.getVolume(), 0.3f);
    EXPECT_FLOAT_EQ(defaults.getBlepOvertoneDepth(), 50.0f);
    EXPECT_FLOAT_EQ(defaults.getToneRatio(), 1.0f);
}

TEST(WaveGenerator, SnapshotDrawsOneAndAHalfCycles)
{
    ASSERT_TRUE(waitForSharedGrid(WaveGenerator::risingSaw)->ready);
    WaveGenerator generator;
    generator.setBlepOvertoneDepth(100.0f); // snapshot level 0
    juce::AudioBuffer<float> buffer;
    generator.renderSnapshot(buffer, 64, WaveGenerator::risingSaw);
    ASSERT_EQ(buffer.getNumChannels(), 1);
    ASSERT_EQ(buffer.getNumSamples(), 64);

    // Master fraction starts a quarter cycle early and wraps twice: at samples 11 and 53 (1.5 i / 64 - 0.25).
    const auto grid = WavetableManager::getInstance()->getGrid("ALG_2");
    for (int i = 0; i < 64; ++i)
    {
        const float cycles = 1.5f * (float) i / 64.0f - 0.25f;
        const int index = (int) ((cycles - std::floor(cycles)) * 2048.0f) % 2048;
        EXPECT_NEAR(buffer.getSample(0, i), grid->getRow(0, 32)[index], 1.0e-6f) << i;
    }

    // Without a rendered grid the analytic shape is drawn over one cycle.
    generator.setWaveType(42);
    generator.renderSnapshot(buffer, 8);
    EXPECT_NEAR(buffer.getSample(0, 2), 1.0f, 1.0e-5f); // sine fallback at pi/2
}

TEST(WaveGenerator, SnapshotOfASyncedSlaveIsSmoothedAtEachRestart)
{
    const auto grid = waitForSharedGrid(WaveGenerator::sine);
    ASSERT_TRUE(grid->ready);
    WaveGenerator generator;
    generator.setToneOffset(12.0f * std::log2(1.25f)); // 1.25 slave cycles per master cycle: restarts jump 1 to 0
    generator.setBlepOvertoneDepth(0.0f);
    juce::AudioBuffer<float> snapshot;
    generator.renderSnapshot(snapshot, 4096);

    // The master wraps at sample 683 (1.5 i / n - 0.25 crosses 0); the slave falls from sin(pi/2) to sin(0).
    const int restart = 683;
    float largestStep = 0.0f;
    for (int i = restart - 5; i < restart + 50; ++i)
        largestStep = std::max(largestStep, std::abs(snapshot.getSample(0, i + 1) - snapshot.getSample(0, i)));
    EXPECT_LT(largestStep, 0.4f); // an unsmoothed restart steps by 1
    EXPECT_NEAR(snapshot.getSample(0, restart), 1.0f, 0.01f);

    // Once the kernel has played out, the slave row is drawn unchanged.
    const float* row = grid->getRow(6, 32);
    const int i = restart + 60;
    const float cycles = 1.5f * (float) i / 4096.0f - 0.25f;
    EXPECT_NEAR(snapshot.getSample(0, i), row[(int) (1.25f * (cycles - std::floor(cycles)) * 2048.0f) % 2048], 1.0e-6f);
}

TEST(WaveGenerator, BlockRenderingFollowsTheContext)
{
    ASSERT_TRUE(waitForSharedGrid(WaveGenerator::sine)->ready);
    WaveGenerator generator;
    generator.prepareVoices(512, 4);
    UnisonVoiceParams voices[2];
    UnisonRenderContext context;
    context.voiceCount = 2;
    context.voices = voices;
    context.increment = 16.0;
    context.morph = 0.75f;
    context.syncRatio = 1.5f;
    context.coherence = 1.0f;
    juce::AudioBuffer<float> buffer(2, 512);
    buffer.clear();
    generator.getNextBlock(buffer, context);
    EXPECT_GT(buffer.getMagnitude(0, 0, 512), 0.1f);
    EXPECT_FLOAT_EQ(generator.getSkew(), 0.5f);
    EXPECT_NEAR(generator.getToneOffset(), 12.0f * std::log2(1.5f), 1.0e-5f);
    EXPECT_EQ(generator.getGridForCurrentWaveType()->rows, 65);
}

TEST(WaveGenerator, TakesTheRenderedGridOnceItReplacesThePlaceholder)
{
    WaveGenerator generator;
    generator.setWaveType(WaveGenerator::triangle);
    const auto first = generator.getGridForCurrentWaveType();
    ASSERT_NE(first, nullptr);

    ASSERT_TRUE(waitForSharedGrid(WaveGenerator::triangle)->ready);
    const auto later = generator.getGridForCurrentWaveType();
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(later->ready);
}
