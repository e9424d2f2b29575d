#include "effects/dynamics/Swerlin.h"
#include "support/EditorBench.h"
#include "ui/effects/dynamics/SwerlinUI.h"

#include <gtest/gtest.h>

// The swept filter's panel for a person to look at: low-pass, high-pass with resonance, a morphing character
// and the mini layout, each over the live spectrum of noise.
TEST(SwerlinUIReviewImages, LowPassHighPassMetamorphAndMini)
{
    EditorBench::Options options;
    options.window = EditorBench::Window::forcedReady;
    EditorBench bench(SwerlinProcessor::typeNumber, options);
    auto* effect = bench.effectAs<SwerlinProcessor>();
    auto* ui = bench.panelAs<SwerlinUI>();
    ASSERT_NE(ui, nullptr);
    bench.startAudio();
    ASSERT_TRUE(bench.waitForBlocks(50));

    const auto picture = [&](const juce::String& name) {
        for (int frame = 0; frame < 12; ++frame)
        {
            bench.snapshot();
            bench.pump(25);
        }
        EXPECT_TRUE(bench.writePng(name).existsAsFile()) << name;
    };

    effect->getMidiParam(SwerlinProcessor::freqIndex)->setParamValue(1000.0f);
    picture("swerlin-editor-lp");

    effect->setFilterType(HP);
    effect->getMidiParam(SwerlinProcessor::freqIndex)->setParamValue(2000.0f);
    effect->getMidiParam(SwerlinProcessor::resIndex)->setParamValue(4.0f);
    picture("swerlin-editor-hp");

    ui->getGraph().topologyBox.setSelectedId(MetamorphFilterType + 1, juce::sendNotificationSync);
    picture("swerlin-editor-metamorph");

    ui->setSize(360, 200);
    picture("swerlin-editor-mini");
    bench.stopAudio();
}
