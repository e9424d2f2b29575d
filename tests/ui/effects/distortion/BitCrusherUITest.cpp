/*
 * Checks the bit crusher's panel at full size, when compact and in its two kinds of row, then its
 * noise button and its pad. Below 620 by 300 the pad covers the panel, unless the panel sits in
 * the details row, where the full layout is scaled instead. The tests resize the panel or change a
 * parameter and then read the bounds. The last one presses the pad and follows the two values into
 * the audio, where it checks level steps and held samples.
 */
#include "effects/distortion/BitCrusherProcessor.h"
#include "framework/fx/EffectsHost.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"
#include "support/StateLoading.h"
#include "support/TemporaryMakerFolders.h"
#include "ui/effects/distortion/BitCrusherUI.h"
#include "ui/rack/EffectRowUI.h"
#include "ui/rack/PadDetailsRow.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace
{
using Bounds = juce::Rectangle<int>;
using P = BitCrusherProcessor;
// The filter's slots lie next to each other in the parameter list, so these two are counted from
// the frequency.
constexpr int filterRes = P::filterFreqIndex + 1, filterDrive = P::filterFreqIndex + 2;

void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }
} // namespace

TEST(BitCrusherUI, LaysOutThePadTheFilterAndTheLfoAtFullSize)
{
    BitCrusherProcessor crusher;
    std::unique_ptr<juce::AudioProcessorEditor> editor(crusher.createEditor());
    ASSERT_NE(editor, nullptr);
    std::unique_ptr<juce::Component> native(crusher.createNativeUI());
    auto* ui = dynamic_cast<BitCrusherUI*>(native.get());
    ASSERT_NE(ui, nullptr);
    // A flag that other code can read from the component's properties without knowing this class.
    EXPECT_TRUE((bool) ui->getProperties()["miniview"]);
    ASSERT_EQ(ui->getBounds(), Bounds(0, 0, 620, 300));
    // The gain control is laid out only while this slot is enabled, so the table below depends on
    // it.
    ASSERT_TRUE(crusher.getMidiParam(filterDrive)->isEnabled());

    // The pad is 285 square because strips of 15 lie to its left and below it: 300 - 15 = 285. The
    // filter graph's width of 161 is split in two below it, giving 80 each, and the LFO's in
    // three, giving 53 with starts at 435, 488 and 542 after rounding down.
    const std::pair<int, Bounds> controls[] = {
        { P::rateReduxIndex, { 0, 0, 15, 285 } },   { P::bitsIndex, { 15, 285, 285, 15 } },
        { P::noiseIndex, { 310, 25, 100, 100 } },   { P::spreadIndex, { 310, 175, 100, 100 } },
        { filterDrive, { 420, 27, 15, 160 } },      { P::filterFreqIndex, { 435, 187, 80, 15 } },
        { filterRes, { 515, 187, 80, 15 } },        { P::lfoAmpIndex, { 420, 206, 15, 79 } },
        { P::lfoFreqIndex, { 435, 285, 53, 15 } },  { P::lfoSkewIndex, { 488, 285, 53, 15 } },
        { P::lfoPhaseIndex, { 542, 285, 53, 15 } }, { P::mixIndex, { 600, 0, 20, 285 } },
    };
    for (const auto& [index, bounds] : controls)
        EXPECT_EQ(ui->getSlider(index).getBounds(), bounds) << index;
    // These parameters have sliders too, but they are given no area.
    for (int index : { 0, 5, 7, 8, 12, 17 })
        EXPECT_TRUE(ui->getSlider(index).getBounds().isEmpty()) << index;

    EXPECT_EQ(ui->getGoniometer().getBounds(), Bounds(15, 0, 285, 285));
    EXPECT_EQ(ui->getNoiseButton().getBounds(), Bounds(556, 0, 40, 25));
    EXPECT_EQ(ui->getFilterGraph().getBounds(), Bounds(435, 27, 161, 160));
    EXPECT_EQ(ui->getWaveGraph().getBounds(), Bounds(435, 206, 161, 79));
    EXPECT_EQ(ui->getCaptionArea(), Bounds(435, 0, 119, 25));
    EXPECT_TRUE(ui->getWaveGraph().getSelector().isVisible());
    EXPECT_TRUE(ui->getFilterGraph().topologyBox.isVisible());

    // The short names, and the axes each graph drives.
    for (const auto& [index, name] : { std::pair { (int) P::rateReduxIndex, "Rate Redux" },
                                       { filterDrive, "Gain" },
                                       { P::lfoAmpIndex, "%" },
                                       { P::lfoSkewIndex, "Skew" } })
        EXPECT_EQ(ui->getSlider(index).getName(), name);
    EXPECT_EQ(ui->getGoniometer().getParamX(), crusher.getMidiParam(P::bitsIndex));
    EXPECT_EQ(ui->getGoniometer().getParamY(), crusher.getMidiParam(P::rateReduxIndex));
    EXPECT_EQ(ui->getFilterGraph().getParamX(), crusher.getMidiParam(P::filterFreqIndex));
    EXPECT_EQ(ui->getFilterGraph().getParamY(), crusher.getMidiParam(filterRes));
    EXPECT_EQ(ui->getWaveGraph().getParamX(), crusher.getMidiParam(P::lfoFreqIndex));
    EXPECT_EQ(ui->getWaveGraph().getParamY(), crusher.getMidiParam(P::lfoAmpIndex));

    // Too narrow for the caption: nothing painted there.
    ui->setSize(700, 300);
    EXPECT_FALSE(ui->getCaptionArea().isEmpty());
    // The pad grows with the height to 800 - 15 = 785 and so reaches x 800. What is left of the
    // 1000 is too narrow for a caption, although the panel is larger than before.
    ui->setSize(1000, 800);
    EXPECT_EQ(ui->getGoniometer().getBounds(), Bounds(15, 0, 785, 785));
    EXPECT_TRUE(ui->getCaptionArea().isEmpty())
        << "the knobs leave the filter graph " << ui->getFilterGraph().getWidth();
}

TEST(BitCrusherUI, SmallerThanFullSizeOnlyTheGoniometerShowsUnlessInTheDetailsRow)
{
    BitCrusherProcessor crusher;
    auto ui = std::make_unique<BitCrusherUI>(&crusher);
    const auto fullFreq = ui->getSlider(P::filterFreqIndex).getBounds();
    // The last two sizes are one pixel short in a single direction, which shows that either one is
    // enough to make the panel compact.
    for (const auto& size : { juce::Point { 400, 200 }, juce::Point { 619, 300 }, juce::Point { 620, 299 } })
    {
        ui->setSize(size.x, size.y);
        EXPECT_EQ(ui->getGoniometer().getBounds(), ui->getLocalBounds()) << size.toString();
        // The last child is the front one. The other controls keep their old bounds, so the pad
        // has to lie on top to cover them.
        EXPECT_EQ(ui->getIndexOfChildComponent(&ui->getGoniometer()), ui->getNumChildComponents() - 1);
        EXPECT_EQ(ui->getSlider(P::filterFreqIndex).getBounds(), fullFreq) << "nothing else moves";
    }

    // The cast names the type of the null pointer, which a bare nullptr would leave open if there
    // are several constructors.
    PadDetailsRow row(static_cast<EffectsHost*>(nullptr));
    row.addAndMakeVisible(*ui);
    ui->setSize(400, 200);
    EXPECT_FALSE(ui->isCompact());
    // The same rule as at full size: 200 - 15 = 185 for the pad, and the mix slider keeps its 20
    // pixels at the right edge, from 380.
    EXPECT_EQ(ui->getGoniometer().getBounds(), Bounds(15, 0, 185, 185));
    EXPECT_EQ(ui->getSlider(P::mixIndex).getBounds(), Bounds(380, 0, 20, 185));
    // The unique_ptr owns the panel, so it is taken out of the row while both still exist.
    row.removeChildComponent(ui.get());
}

TEST(BitCrusherUI, InAnEffectsRackRowThePanelIsTheGoniometerAlone)
{
    const RefreshReadiness::ScopedForce ready;
    const TemporaryMakerFolders folders;
    EffectsHost chain;
    chain.getEffect(0)->setPlugin(new BitCrusherProcessor());
    // The test takes ownership of the row. It is declared after the chain, so it is destroyed
    // before the effects it shows.
    std::unique_ptr<EffectRowUI> row(dynamic_cast<EffectRowUI*>(chain.getPluginRef(0)->getEffectRowItem()));
    ASSERT_NE(row, nullptr);
    // The panel is asked for after a refresh, and it belongs to the row, so the pointer to it is
    // never deleted here.
    row->refreshUI();
    auto* ui = dynamic_cast<BitCrusherUI*>(row->getEffectPanel());
    ASSERT_NE(ui, nullptr);
    EXPECT_LT(ui->getWidth(), BitCrusherUI::fullWidth);
    EXPECT_TRUE(ui->isCompact());
    EXPECT_EQ(ui->getGoniometer().getBounds(), ui->getLocalBounds());
}

TEST(BitCrusherUI, WithoutADriveSlotTheGainControlHidesAndFreqTakesTheGraphsWidth)
{
    BitCrusherProcessor crusher;
    BitCrusherUI ui(&crusher);
    crusher.getMidiParam(filterDrive)->setEnabled(false);
    // The layout is run by hand so that it takes the changed slot into account at once.
    ui.resized();
    const auto graph = ui.getFilterGraph().getBounds();
    EXPECT_FALSE(ui.getSlider(filterDrive).isVisible());
    // The resonance control moves into the strip left of the graph that the gain control had, and
    // the frequency gets the full 161 pixels instead of 80.
    EXPECT_EQ(ui.getSlider(filterRes).getBounds(), Bounds(graph.getX() - 15, graph.getY(), 15, graph.getHeight()));
    EXPECT_EQ(ui.getSlider(P::filterFreqIndex).getBounds(),
              Bounds(graph.getX(), graph.getBottom(), graph.getWidth(), 15));

    crusher.getMidiParam(filterDrive)->setEnabled(true);
    ui.resized();
    EXPECT_TRUE(ui.getSlider(filterDrive).isVisible());
    EXPECT_EQ(ui.getSlider(P::filterFreqIndex).getWidth(), graph.getWidth() / 2);
}

TEST(BitCrusherUI, TheNoiseButtonSwitchesNoiseModeAndFollowsASceneLoad)
{
    const RefreshReadiness::ScopedForce ready;
    const TemporaryMakerFolders folders;
    BitCrusherProcessor crusher;
    BitCrusherUI ui(&crusher);
    pump();
    auto& mode = *crusher.getMidiParam(P::noiseModeIndex);
    ASSERT_EQ(mode.getParamValue(), 1.0f);
    EXPECT_TRUE(ui.getNoiseButton().getToggleState());

    // triggerClick() posts a message instead of acting at once, so each click needs a pump before
    // its result can be read.
    ui.getNoiseButton().triggerClick();
    pump();
    EXPECT_EQ(mode.getParamValue(), 0.0f);
    ui.getNoiseButton().triggerClick();
    pump();
    EXPECT_EQ(mode.getParamValue(), 1.0f);

    // A scene saved with the mode off, loaded into the running effect: the button follows after the refresh.
    juce::ValueTree root("root");
    mode.setParamValue(0.0f);
    crusher.saveToTree(root);
    // Switches the mode back on after saving, so that a later change to off can come from nothing
    // but the loaded scene.
    mode.setParamValue(1.0f);
    pump();
    // The button must be seen to be on first. If it were already off, the final check would hold
    // without any load.
    ASSERT_TRUE(ui.getNoiseButton().getToggleState());
    crusher.loadFromTree(root);
    ASSERT_TRUE(waitForStateLoad(crusher));
    // The state has loaded by now, but the button follows with a later refresh, so it gets up to
    // 20 pumps of 30 ms.
    for (int i = 0; i < 20 && ui.getNoiseButton().getToggleState(); ++i)
        pump();
    EXPECT_EQ(mode.getParamValue(), 0.0f);
    EXPECT_FALSE(ui.getNoiseButton().getToggleState());

    // The refresh also names the filter slots after the filter's own and gives them its tips.
    EXPECT_EQ(ui.getSlider(P::filterFreqIndex).getName(), crusher.getFilter().getMidiParam(2)->getHostName());
    EXPECT_EQ(ui.getSlider(P::filterFreqIndex).getTooltip(), crusher.getFilter().filter.getParamMeta(0).tooltip);
}

TEST(BitCrusherUI, APressInThePadSetsBitsAndRateAndTheCrusherThenHoldsThoseSteps)
{
    BitCrusherProcessor crusher;
    crusher.setRandomSeed(3);
    EffectHarness harness(crusher);
    harness.prepare(48000.0, 256);
    BitCrusherUI ui(&crusher);
    auto& pad = ui.getGoniometer();
    // A quarter across and a quarter down. The horizontal axis gives bits directly, 0.25, while
    // the vertical one runs upwards, so the rate becomes 1 - 0.25 = 0.75.
    const juce::Point<float> at((float) pad.getWidth() / 4.0f, (float) pad.getHeight() / 4.0f);
    pad.mouseDown(ToolkitEvents::at(pad, at));
    pad.mouseUp(ToolkitEvents::at(pad, at));
    auto& bitsParam = *crusher.getMidiParam(P::bitsIndex);
    auto& rateParam = *crusher.getMidiParam(P::rateReduxIndex);
    EXPECT_NEAR(bitsParam.getValue(), 0.25f, 0.02f);
    EXPECT_NEAR(rateParam.getValue(), 0.75f, 0.02f);

    // No noise and no widening, so the output is the crushed sine alone.
    crusher.getMidiParam(P::noiseIndex)->setParamValue(-100.0f);
    crusher.getMidiParam(P::spreadIndex)->setParamValue(100.0f);
    const int bits = juce::roundToInt(bitsParam.getParamValue()), rate = juce::roundToInt(rateParam.getParamValue());
    ASSERT_GE(bits, 2);
    // At a rate of 1 the hold check below would compare each sample with itself and could not
    // fail.
    ASSERT_GE(rate, 2);
    const double step = std::pow(2.0, -bits);

    constexpr int blocks = 80, settled = 40; // the parameters glide to their new values first
    // Made in one piece and handed out in blocks of 256, so the phase runs on without jumps
    // between blocks.
    const auto sine = Signals::sine(441.0, 48000.0, 256 * blocks, 1.0);
    std::set<float> values;
    int misplacedHolds = 0, offGrid = 0;
    harness.processBlocks(
        blocks,
        [&](juce::AudioBuffer<float>& b, int block) {
            for (int c = 0; c < 2; ++c)
                b.copyFrom(c, 0, sine.data() + 256 * block, 256);
        },
        [&](const juce::AudioBuffer<float>& b, int block) {
            if (block < settled)
                return;
            const float* out = b.getReadPointer(0);
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                values.insert(out[i]);
                // Compares a sample with the first of its group, with groups counted from the
                // start of the block. At a rate of 3, for example, sample 7 belongs with sample 6,
                // as 7 - 7 % 3 = 6.
                if (out[i] != out[i - i % rate])
                    ++misplacedHolds;
                // On the grid, an output divided by the step is a whole number; the small
                // tolerance is for rounding.
                const double k = (double) out[i] / step;
                if (std::abs(k - std::round(k)) > 1e-6)
                    ++offGrid;
            }
        });
    // Truncation towards zero over -1..1 leaves the multiples of 2^-b from -1 to 1.
    EXPECT_LE((int) values.size(), (1 << (bits + 1)) + 1);
    EXPECT_GT((int) values.size(), 100) << "a held value every " << rate << " samples, hardly one twice";
    EXPECT_EQ(offGrid, 0);
    EXPECT_EQ(misplacedHolds, 0);
}
