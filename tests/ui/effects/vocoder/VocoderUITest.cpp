/*
 * Tests the vocoder's panel and the sound it controls through a bench running blocks of 1024
 * samples. The first test counts layouts to see that parameter changes reach a panel with a size
 * and leave an empty one alone. The second drags the pitch knob, runs a sine through the effect
 * and looks for it at twice its frequency.
 */
#include "effects/StftTestSupport.h"
#include "effects/vocoder/Vocoder.h"
#include "support/EditorBench.h"
#include "support/Signals.h"
#include "ui/effects/vocoder/VocoderUI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
EditorBench::Options headlessAt1024()
{
    EditorBench::Options options;
    options.blockSize = 1024;
    options.window = EditorBench::Window::forcedReady;
    return options;
}
} // namespace

TEST(VocoderUI, ThreeKnobsInARowLaidOutAgainOnEachChangeMessage)
{
    EditorBench bench(Vocoder::typeNumber, headlessAt1024());
    auto* ui = bench.panelAs<VocoderUI>();
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->getBounds(), juce::Rectangle<int>(0, 0, 600, 250));
    const juce::Rectangle<int> places[] = { { 10, 10, 80, 80 }, { 120, 10, 80, 80 }, { 240, 10, 80, 80 } };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ui->getSlider(i).getBounds(), places[i]) << i;

    // The harness made the device rate known, so a parameter change is announced and lays the panel out.
    const int before = ui->getLayoutCount();
    bench.getEffect().getMidiParam(Vocoder::pitchShift2Index)->setParamValue(5.0f);
    bench.pump(100);
    EXPECT_GT(ui->getLayoutCount(), before);

    // An empty panel is not laid out.
    ui->setSize(0, 0);
    const int empty = ui->getLayoutCount();
    // Going from 5 to -5 is a real change, so an unchanged count comes from the empty size and not
    // from a repeated value.
    bench.getEffect().getMidiParam(Vocoder::pitchShift2Index)->setParamValue(-5.0f);
    bench.pump(100);
    EXPECT_EQ(ui->getLayoutCount(), empty);
}

TEST(VocoderUI, DraggingPitchShiftAnOctaveUpMovesABinCentredSineToTwiceItsBin)
{
    EditorBench bench(Vocoder::typeNumber, headlessAt1024());
    auto* ui = bench.panelAs<VocoderUI>();
    ASSERT_NE(ui, nullptr);
    auto* vocoder = bench.effectAs<Vocoder>();
    // The bin numbers below depend on this size: 48000 / 1024 = 46.875 Hz per bin, and 20 * 46.875
    // = 937.5.
    ASSERT_EQ(vocoder->getFFTSize(), 1024);

    const auto knob = ui->getSlider(Vocoder::pitchShiftIndex).getBounds().getCentre();
    bench.drag(knob, knob.translated(75, 0), 10);
    EXPECT_NEAR(vocoder->getMidiParam(Vocoder::pitchShiftIndex)->getParamValue(), 12.0f, 1.0e-3f);

    // Bin 20 of 1024 at 48 kHz is 937.5 Hz; the shifted line is bin 40.
    const auto x = Signals::sine(937.5, 48000.0, 48000, 0.5);
    const auto y = StftTestSupport::run(bench.getHarness(), x, x, { 1024 }, vocoder);
    // Order 10 means 1024 samples, taken from 40960 on, well after the start of the one-second
    // signal.
    const auto m = StftTestSupport::magnitudes(y.left, 40960, 10);
    // Has to hold before the loop, which uses bin 40 as its reference level.
    ASSERT_EQ(std::max_element(m.begin(), m.end()) - m.begin(), 40);
    for (size_t k = 0; k < m.size(); ++k)
    {
        if (k != 40)
        {
            // The tiny offset keeps the logarithm finite when a bin is exactly 0; it then reads
            // -600 dB.
            ASSERT_LT(20.0 * std::log10(m[k] / m[40] + 1.0e-30), -30.0) << "bin " << k;
        }
    }
}
