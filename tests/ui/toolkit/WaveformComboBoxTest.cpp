/*
 * Checks the selector that draws its waves as icons: the shape of the rendered paths, the mark for
 * almost flat waves, and when a background render starts. The render tests drive the timer
 * callback directly, then pump messages until the result has been handed over. Rebuilding the
 * items and destroying the box during a render are covered too.
 */
#include <gtest/gtest.h>

#include "framework/shared/MySharedData.h"
#include "support/ProcessorFixture.h"
#include "ui/toolkit/StyleSheet.h"
#include "ui/toolkit/WaveformComboBox.h"

namespace
{
// Starts, lines and closings each count as one element, so a single line has two: its start and
// its end.
int numElements(const juce::Path& p)
{
    int n = 0;
    for (juce::Path::Iterator it(p); it.next();)
        ++n;
    return n;
}

std::shared_ptr<WaveGenerator> audibleGenerator()
{
    auto generator = std::make_shared<WaveGenerator>();
    generator->setVolume(1.0f);
    return generator;
}

// Waits for the worker's result to be handed over on the message thread.
bool swapped(const WaveformComboBox& box)
{
    // Waits at most 200 rounds of 10 ms, about two seconds; a worker that takes longer makes the
    // function return false instead of hanging the test.
    for (int i = 0; i < 200 && box.isRendering(); ++i)
        ProcessorFixture::pumpMessages(10);
    return ! box.isRendering();
}
} // namespace

TEST(WaveformComboBox, RendersTwoSamplesAPixelAndAtLeastSixtyFour)
{
    auto generator = audibleGenerator();
    // Two samples a pixel give 400 at width 200; width 20 would give only 40, so the minimum of 64
    // applies.
    for (auto [width, samples] : { std::pair { 200, 400 }, { 20, 64 } })
    {
        WaveformComboBox::WavePaths paths;
        renderWaveformPaths(generator.get(), width, 100, paths);
        for (const auto& p : paths)
        {
            // The start, a line to every later sample and the closing line back to the centre.
            EXPECT_EQ(numElements(p), samples + 1) << width;
            EXPECT_NEAR(p.getBounds().getWidth(), (float) width, 0.01f);
        }
    }

    // A missing generator and a zero width both leave the paths as they were, here empty.
    WaveformComboBox::WavePaths none;
    renderWaveformPaths(nullptr, 200, 100, none);
    renderWaveformPaths(generator.get(), 0, 100, none);
    EXPECT_TRUE(none[0].isEmpty());
}

TEST(WaveformComboBox, OnlyAnAlmostFlatWaveGetsTheUprightMark)
{
    juce::Path nearlyFlat, flat, wave;
    nearlyFlat.startNewSubPath(0.0f, 0.0f);
    nearlyFlat.lineTo(100.0f, -0.018f); // 0.0004 at 45 % of 100 pixels
    flat.startNewSubPath(0.0f, 0.0f);
    flat.lineTo(100.0f, 0.0f);
    wave.startNewSubPath(0.0f, 0.0f);
    wave.lineTo(100.0f, -40.0f);
    for (auto* p : { &nearlyFlat, &flat, &wave })
        markFlatWave(*p);

    // The mark adds two elements to the line's two and is 10 pixels high. The exactly flat line
    // gets none, so the test for "almost flat" has a lower bound as well.
    EXPECT_EQ(numElements(nearlyFlat), 4);
    EXPECT_NEAR(nearlyFlat.getBounds().getHeight(), 10.0f, 0.01f);
    EXPECT_EQ(numElements(flat), 2);
    EXPECT_EQ(numElements(wave), 2);
}

TEST(WaveformComboBox, AToneChangeStartsOneRenderAndNoneWhileItRuns)
{
    // Holds the shared data for the whole test, so it is not torn down and rebuilt as boxes come
    // and go.
    juce::SharedResourcePointer<MySharedData> shared;
    WaveformComboBox box("wave");
    box.setSize(200, 100);
    auto generator = audibleGenerator();
    box.setWaveGenerator(generator);
    for (int i = 0; i < 5; ++i)
        box.timerCallback(); // the redraws that follow a new generator
    ASSERT_EQ(box.getRendersStarted(), 0);

    // Twelve semitones are one octave, hence the ratio of 2.
    generator->setToneOffset(12.0f);
    box.timerCallback();
    EXPECT_FLOAT_EQ(generator->getToneRatio(), 2.0f);
    EXPECT_EQ(box.getRendersStarted(), 1);
    EXPECT_TRUE(box.isRendering());

    // A change that arrives during a render starts no second one, and the tick after the handover
    // does not make up for it: the count is still 1 there.
    generator->setToneOffset(5.0f);
    box.timerCallback();
    EXPECT_EQ(box.getRendersStarted(), 1);
    ASSERT_TRUE(swapped(box));

    box.timerCallback(); // nothing changed since
    EXPECT_EQ(box.getRendersStarted(), 1);
    generator->setSkew(0.5f);
    box.timerCallback();
    EXPECT_EQ(box.getRendersStarted(), 2);
    ASSERT_TRUE(swapped(box));
}

TEST(WaveformComboBox, EveryRebuildLeavesTheSixWaves)
{
    juce::SharedResourcePointer<MySharedData> shared;
    WaveformComboBox box("wave");
    box.setSize(120, 60);
    box.setWaveGenerator(audibleGenerator());
    box.selectedIndex = 3;
    // Several rounds show that a rebuild replaces the items: appending would give 12 after the
    // second. Ids run from 1 to 6, while selectedIndex counts from 0 and has to survive.
    for (int round = 0; round < 3; ++round)
    {
        box.redrawIcons(0);
        ASSERT_EQ(box.getNumItems(), 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(box.getItemId(i), i + 1);
    }
    EXPECT_EQ(box.selectedIndex, 3);
    auto* sheet = dynamic_cast<StyleSheet*>(&box.getLookAndFeel());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(box.getIcon(5)->getPath().getBounds(), sheet->noiseIcon.getPath().getBounds());

    // A tall box keeps half its width as its height.
    box.setSize(100, 80);
    EXPECT_EQ(box.getHeight(), 50);
}

TEST(WaveformComboBox, DestroyingTheSelectorWhileItsWorkerRunsDropsTheResult)
{
    juce::SharedResourcePointer<MySharedData> shared;
    auto generator = audibleGenerator();
    for (int i = 0; i < 5; ++i)
    {
        auto box = std::make_unique<WaveformComboBox>("wave");
        box->setSize(400, 200);
        box->setWaveGenerator(generator);
        for (int t = 0; t < 5; ++t)
            box->timerCallback();
        // Each round needs a skew the generator has not had yet, 0.1 up to 0.5, or the tick would
        // see no change and start no render.
        generator->setSkew(0.1f * (float) (i + 1));
        box->timerCallback();
        EXPECT_TRUE(box->isRendering());
        // No messages are pumped between the start of the render and this point, so its result
        // cannot have been handed over yet.
        box.reset();
    }
    ProcessorFixture::pumpMessages(300); // the workers' posts find no selector
}
