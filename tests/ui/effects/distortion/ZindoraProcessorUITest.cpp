/*
 * Holds the panel's layout and colours to fixed values, then works the panel with the mouse on a
 * bench and looks at what reaches the effect. One bench test drags across the equaliser and reads
 * the band parameters; the other clicks the filter switch and measures tones before and after it.
 * The tone helper advances the bench's running effect, so the order of measurements and clicks is
 * part of the test.
 */
#include "effects/distortion/ZindoraProcessor.h"
#include "support/EditorBench.h"
#include "support/Meters.h"
#include "ui/effects/distortion/ZindoraProcessorUI.h"
#include "ui/effects/eq/GraphicEQUI.h"
#include "ui/toolkit/StyleSheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using Bounds = juce::Rectangle<int>;
using Z = ZindoraProcessor;

EditorBench::Options headless()
{
    EditorBench::Options options;
    options.window = EditorBench::Window::forcedReady;
    return options;
}

// The level in dB of a 0.25 amplitude tone after the running effect, once its filters have settled.
double toneDb(EditorBench& bench, double hz)
{
    // A new phase for each call, so a measurement starts its sine at zero whatever frequency was
    // played before.
    auto phase = std::make_shared<double>(0.0);
    const auto fill = [phase, hz](juce::AudioBuffer<float>& b, int) {
        for (int i = 0; i < b.getNumSamples(); ++i, *phase += hz / 48000.0)
            for (int c = 0; c < b.getNumChannels(); ++c)
                b.setSample(c, i, 0.25f * (float) std::sin(juce::MathConstants<double>::twoPi * *phase));
    };
    // These blocks are thrown away: they carry the filters' response to the change of tone or
    // switch, which would disturb the reading.
    bench.getHarness().processBlocks(40, fill);
    std::vector<float> y;
    bench.getHarness().processBlocks(40, fill, [&y](const juce::AudioBuffer<float>& b, int) {
        y.insert(y.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
    });
    // Dividing by the input amplitude makes the result a gain: 0 dB is unchanged, and an output
    // amplitude of 0.125 gives about -6 dB.
    return Meters::toDb(Meters::toneAmplitude(y, hz, 48000.0, 0.2) / 0.25);
}
} // namespace

TEST(ZindoraProcessorUI, TheEqualiserPanelWithTheSwitchesAndKnobsBesideIt)
{
    ZindoraProcessor zindora;
    std::unique_ptr<juce::AudioProcessorEditor> editor(zindora.createEditor());
    ASSERT_NE(editor, nullptr);
    // The palette is read from the shared default look and feel after createEditor, while the
    // editor is still alive.
    const auto& laf = juce::LookAndFeel::getDefaultLookAndFeel();
    // Red has hue 0, so turning it by -0.12 wraps round to 0.88. The three background shades
    // differ only in brightness, and brightness 0 makes the first one black.
    const auto red = juce::Colours::red.withRotatedHue(-0.12f).withSaturation(0.6f);
    EXPECT_EQ(laf.findColour(StyleSheet::backgroundColorId), red.withBrightness(0.0f));
    EXPECT_EQ(laf.findColour(StyleSheet::panelColorId), red.withBrightness(0.2f));
    EXPECT_EQ(laf.findColour(StyleSheet::raisedColorId), red.withBrightness(0.4f));
    EXPECT_EQ(laf.findColour(StyleSheet::accentColorId), juce::Colours::aliceblue);

    ZindoraProcessorUI ui(&zindora);
    ASSERT_EQ(ui.getBounds(), Bounds(0, 0, 670, 280));
    EXPECT_NE(dynamic_cast<GraphicEQUI*>(&ui.getEQPanel()), nullptr);
    EXPECT_EQ(ui.getEQPanel().getBounds(), Bounds(0, 4, 612, 276));
    EXPECT_EQ(ui.getLimitButton().getBounds(), Bounds(616, 4, 50, 22));
    EXPECT_EQ(ui.getFilterButton().getBounds(), Bounds(616, 26, 50, 22));
    EXPECT_EQ(ui.getSlider(Z::qIndex).getBounds(), Bounds(616, 52, 50, 110));
    EXPECT_EQ(ui.getSlider(Z::mixIndex).getBounds(), Bounds(616, 166, 50, 110));
    EXPECT_EQ(ui.getLimitButton().getMidiParam(), zindora.getMidiParam(Z::limitIndex));
    EXPECT_EQ(ui.getFilterButton().getMidiParam(), zindora.getMidiParam(Z::filterIndex));
    // Empty bounds mean that these sliders take no room on the panel; limit and filter are shown
    // as buttons instead.
    for (int i : { (int) Z::enabledIndex, (int) Z::limitIndex, (int) Z::filterIndex, (int) Z::firstBandIndex, 35 })
        EXPECT_TRUE(ui.getSlider(i).getBounds().isEmpty()) << i;
}

TEST(ZindoraProcessorUI, DrawingAlongTheTopOfTheLeftHalfRaisesThoseBandsToTheTop)
{
    EditorBench bench(Z::typeNumber, headless());
    auto* ui = bench.panelAs<ZindoraProcessorUI>();
    ASSERT_NE(ui, nullptr);
    const auto eq = ui->getEQPanel().getBounds();
    // The drag starts 5 pixels in, inside the first bar, and its last argument equals the distance
    // in pixels. In a panel 612 wide at x 0 it runs from 5 to 306, which is 301.
    const int from = eq.getX() + 5, to = eq.getCentreX();
    bench.drag({ from, eq.getY() }, { to, eq.getY() }, to - from);

    // The panel's band under x, as its bars are laid out.
    const auto bandAt = [&](int x) {
        // The bars fill the width less 4 pixels at either side. With a width of 612, x 5 gives 1 /
        // 604 of the bands, truncated to band 0, and x 306 gives 302 / 604, half of numBands. The
        // x is used without subtracting the panel's left edge, so that edge has to be at 0.
        return (int) ((float) (x - 4) / (float) (eq.getWidth() - 8) * (float) Z::numBands);
    };
    auto& effect = bench.getEffect();
    // The bands outside the drag are checked too, so a stroke that spills over to the right half
    // fails here.
    for (int band = 0; band < Z::numBands; ++band)
    {
        const float db = effect.getMidiParam(Z::firstBandIndex + band)->getParamValue();
        if (band >= bandAt(from) && band <= bandAt(to))
            EXPECT_NEAR(db, 20.0f, 0.01f) << "passed band " << band;
        else
            EXPECT_NEAR(db, 0.0f, 0.01f) << "band " << band;
    }
}

TEST(ZindoraProcessorUI, SwitchingFilterOffLetsSixteenKilohertzThroughAndLeavesOneKilohertz)
{
    EditorBench bench(Z::typeNumber, headless());
    auto* ui = bench.panelAs<ZindoraProcessorUI>();
    ASSERT_NE(ui, nullptr);
    auto& filter = *bench.getEffect().getMidiParam(Z::filterIndex);
    // The click toggles, so the filter has to be on at the start for the click to switch it off.
    ASSERT_EQ(filter.getValue(), 1.0f);
    // Both baselines are measured before the click, as they can't be recovered from the effect
    // afterwards.
    const double filtered16k = toneDb(bench, 16000.0), filtered1k = toneDb(bench, 1000.0);

    bench.click(ui->getFilterButton().getBounds().getCentre());
    EXPECT_EQ(filter.getValue(), 0.0f);
    // 16 kHz has to gain at least 10 dB while 1 kHz moves by less than 0.5 dB, which tells the
    // filter's removal from a plain change of volume.
    EXPECT_GE(toneDb(bench, 16000.0) - filtered16k, 10.0);
    EXPECT_LT(std::abs(toneDb(bench, 1000.0) - filtered1k), 0.5);
}
