#include "effects/modulation/TremoloProcessor.h"
#include "support/EditorBench.h"
#include "ui/effects/modulation/TremoloUI.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
juce::Rectangle<int> boundsInPanel(juce::Component& panel, juce::Component& c)
{
    return panel.getLocalArea(&c, c.getLocalBounds());
}

int distinctOpaqueColours(const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            if (const auto pixel = image.getPixelAt(x, y); pixel.getAlpha() > 0)
                colours.insert(pixel.getARGB());
    return (int) colours.size();
}

class EditorBenchWindows : public ::testing::TestWithParam<EditorBench::Window>
{};
} // namespace

// The panel is the factory type's own; the effect keeps running on the second thread while the panel paints
// and a drag moves one of its parameters, which the next blocks then play.
TEST_P(EditorBenchWindows, DragsAPanelWhileItsEffectRunsOnAnotherThread)
{
    EditorBench::Options options;
    options.window = GetParam();
    EditorBench bench(37, options);
    ASSERT_NE(bench.effectAs<TremoloProcessor>(), nullptr);
    auto* ui = bench.panelAs<TremoloUI>();
    ASSERT_NE(ui, nullptr);
    if (GetParam() == EditorBench::Window::forcedReady)
    {
        EXPECT_FALSE(bench.isOnDesktop());
    }

    auto* mix = bench.getEffect().getMidiParam(TremoloProcessor::mixIndex);
    mix->setParamValue(mix->getMaxRange().start);
    auto& slider = ui->getSlider(TremoloProcessor::mixIndex);
    const auto area = boundsInPanel(bench.getPanel(), slider);

    bench.startAudio();
    ASSERT_TRUE(bench.waitForBlocks(20));
    for (int i = 0; i < 10; ++i)
        EXPECT_GT(distinctOpaqueColours(bench.snapshot()), 1) << "paint " << i;
    const int blocksBeforeDrag = bench.getBlocksRun();
    bench.drag(area.getRelativePoint(0.1f, 0.5f), area.getRelativePoint(0.9f, 0.5f));
    EXPECT_NEAR(mix->getValue(), 0.9f, 0.02f);
    EXPECT_TRUE(bench.waitForBlocks(blocksBeforeDrag + 20));
    bench.stopAudio();
    EXPECT_GE(bench.getHarness().getBlocksRun(), blocksBeforeDrag + 20);

    // The snapshot is the panel's size and shows more than a blank fill; its picture can be written.
    const auto shot = bench.snapshot();
    EXPECT_EQ(shot.getBounds(), bench.getPanel().getLocalBounds());
    EXPECT_GT(distinctOpaqueColours(shot), 4);
    EXPECT_TRUE(bench
                    .writePng(GetParam() == EditorBench::Window::forcedReady ? "EditorBench-Tremolo-headless"
                                                                             : "EditorBench-Tremolo")
                    .existsAsFile());
}

// A double click reaches the control under the pointer as one: the slider opens its value for typing.
TEST_P(EditorBenchWindows, ADoubleClickOpensTheSlidersValueEditor)
{
    EditorBench::Options options;
    options.window = GetParam();
    EditorBench bench(37, options);
    auto* ui = bench.panelAs<TremoloUI>();
    ASSERT_NE(ui, nullptr);
    auto& slider = ui->getSlider(TremoloProcessor::freqIndex);
    ASSERT_FALSE(slider.getLabel().isBeingEdited());

    bench.doubleClick(boundsInPanel(bench.getPanel(), slider).getCentre());
    EXPECT_TRUE(slider.getLabel().isBeingEdited());
}

INSTANTIATE_TEST_SUITE_P(EditorBench, EditorBenchWindows,
                         ::testing::Values(EditorBench::Window::desktopWhenPossible, EditorBench::Window::forcedReady),
                         [](const ::testing::TestParamInfo<EditorBench::Window>& window) {
                             return window.param == EditorBench::Window::forcedReady ? "ForcedReady" : "OnTheDesktop";
                         });
