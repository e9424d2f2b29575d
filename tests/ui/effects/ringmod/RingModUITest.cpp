/*
 * Tests the ring modulator's panel from its layout down to the sound it produces. The first test
 * compares positions and child order in the full view and in a slightly smaller one. The second
 * sends section switches both ways, from button to parameter and from parameter through a change
 * message back to the buttons and sliders. The third clicks a corner of the handle area, runs
 * audio through the same processor and measures the resulting carrier rate, level swing and
 * spectrum.
 */
#include "effects/modulation/LfoTestSupport.h"
#include "effects/ringmod/RingModProcessor.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"
#include "ui/effects/ringmod/RingModUI.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
using Bounds = juce::Rectangle<int>;
using P = RingModProcessor;

// Both triggerClick and change messages are delivered asynchronously, so the loop has to run
// before their effect can be checked.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }
} // namespace

TEST(RingModUI, LaysOutTheFullViewAndShowsOnlyTheScopeWhenSmaller)
{
    RingModProcessor ring;
    std::unique_ptr<juce::AudioProcessorEditor> editor(ring.createEditor());
    ASSERT_NE(editor, nullptr);
    std::unique_ptr<juce::Component> native(ring.createNativeUI());
    auto* ui = dynamic_cast<RingModUI*>(native.get());
    ASSERT_NE(ui, nullptr);
    EXPECT_TRUE((bool) ui->getProperties()["miniview"]);
    EXPECT_EQ(ui->getBounds(), Bounds(0, 0, 620, 420));

    EXPECT_EQ(ui->getSlider(P::mixIndex).getBounds(), Bounds(0, 0, 13, 407));
    // The strips meet at a 13-pixel corner: 407 + 13 = 420 down. The area ends at x = 426, four
    // pixels short of the right-hand column at 430.
    EXPECT_EQ(ui->getHandleArea().getBounds(), Bounds(13, 0, 413, 407));
    EXPECT_EQ(ui->getSlider(P::freqIndex).getBounds(), Bounds(13, 407, 413, 13));
    EXPECT_EQ(ui->getCarrierGraph().getBounds(), Bounds(430, 0, 190, 105));
    // 0.66 * 255 is 168.3, stored as 168, which reads back as about 0.659; hence the tolerance.
    EXPECT_NEAR(ui->getCarrierGraph().getAlpha(), 0.66f, 0.005f); // kept as a byte
    EXPECT_EQ(ui->getSlider(P::skewIndex).getBounds(), Bounds(430, 105, 93, 20));
    EXPECT_EQ(ui->getSlider(P::toneIndex).getBounds(), Bounds(525, 127, 93, 20));
    const juce::TextButton* buttons[] = { &ui->getFlangerButton(), &ui->getChorusButton(), &ui->getStereoButton() };
    const char* texts[] = { "Flanger", "Chorus", "Stereo" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(buttons[i]->getBounds(), Bounds(430 + 63 * i, 155, 63, 20)) << texts[i];
        EXPECT_EQ(buttons[i]->getButtonText(), texts[i]);
    }
    // One row of the table per section, holding its knobs from top to bottom; -1 marks the place
    // the stereo section leaves empty.
    const int columns[3][3] = { { P::flangerMixIndex, P::flangerFreqIndex, P::flangerFeedbackIndex },
                                { P::chorusMixIndex, P::chorusFreqIndex, P::chorusDepthIndex },
                                { P::stereoMixIndex, P::stereoWidthIndex, -1 } };
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (columns[c][r] >= 0)
            {
                auto& knob = ui->getSlider(columns[c][r]);
                // Chorus depth, for example, has c = 1 and r = 2: x = 430 + 63 = 493 and y = 175 +
                // 162 = 337.
                EXPECT_EQ(knob.getBounds(), Bounds(430 + 63 * c, 175 + 81 * r, 63, 81)) << columns[c][r];
                EXPECT_TRUE(knob.forceKnob);
            }
    EXPECT_EQ(ui->getSlider(P::chorusDepthIndex).getName(), "Depth");
    EXPECT_FALSE(ui->getSlider(P::stereoMinIndex).isVisible());
    EXPECT_FALSE(ui->getSlider(P::stereoMaxIndex).isVisible());
    EXPECT_EQ(ui->getScope().getBounds(), ui->getLocalBounds());
    // Child 0 is painted first, so the scope lies behind the controls in the full view.
    EXPECT_EQ(ui->getIndexOfChildComponent(&ui->getScope()), 0);

    // One pixel under the full width is enough to switch views: the scope becomes the last child
    // and is painted over its siblings.
    ui->setSize(619, 420);
    EXPECT_EQ(ui->getScope().getBounds(), ui->getLocalBounds());
    EXPECT_EQ(ui->getIndexOfChildComponent(&ui->getScope()), ui->getNumChildComponents() - 1);
}

TEST(RingModUI, SectionButtonsSwitchTheSectionsAndFollowAPreset)
{
    RefreshReadiness::ScopedForce ready;
    RingModProcessor ring;
    RingModUI ui(&ring);
    EXPECT_FALSE(ui.getChorusButton().getToggleState());
    EXPECT_FALSE(ui.getSlider(P::chorusMixIndex).isEnabled());

    ui.getChorusButton().triggerClick();
    pump();
    EXPECT_EQ(ring.getMidiParam(P::chorusEnableIndex)->getParamValue(), 1.0f);
    for (int i : { P::chorusMixIndex, P::chorusFreqIndex, P::chorusDepthIndex })
        EXPECT_TRUE(ui.getSlider(i).isEnabled()) << i;
    EXPECT_FALSE(ui.getSlider(P::flangerMixIndex).isEnabled());

    // Both parameters are written directly and announced by a single message, so the buttons and
    // sliders have to read their state back from the parameters.
    ring.getMidiParam(P::chorusEnableIndex)->setParamValue(0.0f);
    ring.getMidiParam(P::stereoEnableIndex)->setParamValue(1.0f);
    ring.sendChangeMessage();
    pump();
    EXPECT_FALSE(ui.getChorusButton().getToggleState());
    EXPECT_TRUE(ui.getStereoButton().getToggleState());
    EXPECT_FALSE(ui.getSlider(P::chorusDepthIndex).isEnabled());
    // The min and max sliders follow the section's switch as well, although the layout keeps them
    // hidden.
    for (int i : { P::stereoMixIndex, P::stereoWidthIndex, P::stereoMinIndex, P::stereoMaxIndex })
        EXPECT_TRUE(ui.getSlider(i).isEnabled()) << i;

    // A waveform picked in the carrier graph goes to the carrier.
    auto& selector = ui.getCarrierGraph().getSelector();
    selector.selectedIndex = WaveGenerator::triangle;
    // The synchronous send calls the listeners before it returns, so no pump is needed.
    selector.sendSynchronousChangeMessage();
    EXPECT_EQ(ring.getCarrier().getGenerator()->getWaveType(), (int) WaveGenerator::triangle);
}

TEST(RingModUI, TheHandleAreasTopRightSetsTheSlowestRateAndFullMix)
{
    RingModProcessor ring;
    EffectHarness harness(ring);
    harness.prepare(48000.0, 512);
    RingModUI ui(&ring);
    auto& handle = ui.getHandleArea();
    // The last pixel column inside the area. At the full view's width of 413 that is x = 412,
    // about 0.998 of the way across and within the 0.01 allowed below.
    const juce::Point<float> corner((float) handle.getWidth() - 1.0f, 0.0f);
    handle.mouseDown(ToolkitEvents::at(handle, corner));
    handle.mouseUp(ToolkitEvents::at(handle, corner));
    EXPECT_NEAR(ring.getMidiParam(P::freqIndex)->getValue(), 1.0f, 0.01f);
    EXPECT_NEAR(ring.getMidiParam(P::mixIndex)->getParamValue(), 100.0f, 0.5f);

    // Two measures at 120 bpm: a quarter of a hertz.
    harness.processBlocks(20);
    // Two measures of four beats at 0.5 s each make a period of 4 s.
    const double rate = LfoTestSupport::frequencyOf(ring.getCarrier(), 48000.0);
    EXPECT_NEAR(rate, 0.25, 0.01);

    // A 1 kHz tone comes out as the lines at 1 kHz -/+ the rate: its level swings through silence within
    // half a carrier period, and the spectrum's peak lies on one of the lines.
    constexpr int order = 17, size = 1 << order;
    std::vector<float> out;
    const auto tone = Signals::sine(1000.0, 48000.0, size + 512, 0.25);
    // 256 blocks of 512 use the first 131072 samples of the tone. Both inputs get the same block,
    // and only channel 0 of the output is kept.
    harness.processBlocks(
        size / 512,
        [&](juce::AudioBuffer<float>& b, int i) {
            for (int c = 0; c < 2; ++c)
                b.copyFrom(c, 0, tone.data() + 512 * i, 512);
        },
        [&](const juce::AudioBuffer<float>& b, int) {
            out.insert(out.end(), b.getReadPointer(0), b.getReadPointer(0) + 512);
        });
    float quietest = 1.0f, loudest = 0.0f;
    // 480 samples are 10 ms, ten periods of the tone, so the peak of each window gives the level
    // at that moment. A shorter remainder at the end is skipped.
    for (size_t start = 0; start + 480 <= out.size(); start += 480)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax(out.data() + start, 480);
        const float peak = juce::jmax(-range.getStart(), range.getEnd());
        quietest = juce::jmin(quietest, peak);
        loudest = juce::jmax(loudest, peak);
    }
    EXPECT_GT(loudest, 0.2f);
    EXPECT_LT(quietest, 0.1f * loudest);

    // The transform works in place and needs 2 * size floats. The first half starts out holding
    // the window, which the loop then multiplies by the signal.
    std::vector<float> spectrum(2 * size, 0.0f);
    juce::dsp::WindowingFunction<float>::fillWindowingTables(spectrum.data(), (size_t) size,
                                                             juce::dsp::WindowingFunction<float>::hann, false);
    for (int i = 0; i < size; ++i)
        spectrum[(size_t) i] *= out[(size_t) i];
    juce::dsp::FFT(order).performFrequencyOnlyForwardTransform(spectrum.data());
    // Only bins below half the sample rate are searched.
    const auto peak = std::max_element(spectrum.begin(), spectrum.begin() + size / 2) - spectrum.begin();
    // One bin is about 0.366 Hz, wider than the 0.25 Hz offset, so a peak within one bin of either
    // line is accepted.
    const double bin = 48000.0 / size, at = (double) peak * bin;
    EXPECT_TRUE(std::abs(at - (1000.0 - rate)) <= bin || std::abs(at - (1000.0 + rate)) <= bin) << at << " Hz";
}
