/*
 * Proves that the delay's graph and its sound agree: dragging the handle to the 2 kHz line must
 * move the peak of the echo's spectrum there. The test silences whatever else could be heard,
 * drags the handle, feeds noise through the harness and keeps the output from after the echo has
 * begun. peakFrequency() then averages overlapping spectra of that output and returns the loudest
 * region.
 */
#include "effects/delay/DelayProcessor.h"
#include "modulation/sources/WaveGenMod.h"
#include "support/EffectHarness.h"
#include "ui/effects/delay/DelayUI.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using P = DelayProcessor;
constexpr double rate = 48000.0;
// A frame has 2048 samples, so one bin is 48000 / 2048 = 23.4 Hz wide.
constexpr int block = 512, order = 11, size = 1 << order;

// The frequency of the loudest band of the averaged power spectrum, each bin smoothed with its neighbours.
double peakFrequency(const std::vector<float>& signal)
{
    std::vector<double> power(size / 2, 0.0);
    // Twice the frame size, because the transform works in place and needs the second half as
    // workspace.
    std::vector<float> frame(2 * size);
    juce::dsp::WindowingFunction<float> window((size_t) size, juce::dsp::WindowingFunction<float>::hann, false);
    // Frames overlap by half. A signal shorter than one frame gives no spectrum at all, and the
    // result is then the first bin searched, about 234 Hz.
    for (size_t start = 0; start + size <= signal.size(); start += size / 2)
    {
        // The buffer still holds the last transform's results, so it is cleared before the next
        // frame is copied in.
        std::fill(frame.begin(), frame.end(), 0.0f);
        std::copy_n(signal.begin() + (std::ptrdiff_t) start, size, frame.begin());
        window.multiplyWithWindowingTable(frame.data(), (size_t) size);
        juce::dsp::FFT(order).performFrequencyOnlyForwardTransform(frame.data());
        for (int k = 0; k < size / 2; ++k)
            power[(size_t) k] += (double) frame[(size_t) k] * (double) frame[(size_t) k];
    }
    constexpr int spread = 3;
    int best = 0;
    double bestPower = -1.0;
    // Starting at bin 10 leaves out everything below about 234 Hz. The upper limit keeps k + 3
    // inside the array: the last k is 1020, which reads up to bin 1023.
    for (int k = 10; k < size / 2 - spread; ++k)
    {
        double sum = 0.0;
        for (int j = -spread; j <= spread; ++j)
            sum += power[(size_t) (k + j)];
        if (sum > bestPower)
        {
            bestPower = sum;
            best = k;
        }
    }
    // Bin 85, for example, gives 85 * 48000 / 2048 = 1992 Hz, the closest a bin comes to 2000.
    return best * rate / size;
}
} // namespace

TEST(DelayUIResponse, DraggingTapOnesHandleToThe2kHzLinePutsItsEchoPeakThere)
{
    DelayProcessor delay;
    EffectHarness harness(delay);
    harness.prepare(rate, block);
    DelayUI ui(&delay);

    // The sweep holds still, tap 2 and the dry path are out of the way and there are no repeats.
    auto* sweep = dynamic_cast<WaveGenMod*>(delay.getSweepSource(0).get());
    ASSERT_NE(sweep, nullptr);
    sweep->getAmpParam().setParamValue(0.0f);
    // Taps count from 0 in the code, so index 1 is tap 2.
    delay.getMidiParam(P::tapParam(1, P::gainOffset))->setParamValue(-80.0f);
    delay.getMidiParam(P::dryIndex)->setParamValue(-80.0f);
    delay.getMidiParam(P::tapParam(0, P::feedbackOffset))->setParamValue(0.0f);

    auto& graph = ui.getGraph(0);
    auto& cutoff = *delay.getMidiParam(P::tapParam(0, P::sweepOffset));
    // The pixel position comes from the normalised value, whereas the check after the drag reads
    // the value in hertz.
    const juce::Point<float> handle(graph.paramToPixelX(cutoff.getValue()), (float) graph.getHeight() / 2.0f);
    // The line is aimed at a quarter of the height, so the drag also moves the graph's vertical
    // parameter. The cutoff must land correctly all the same.
    const juce::Point<float> line(graph.frequencyToPixelX(2000.0f), (float) graph.getHeight() / 4.0f);
    ToolkitEvents::pressAndDrag(graph, handle, line);
    graph.mouseUp(ToolkitEvents::at(graph, line, juce::ModifierKeys::leftButtonModifier, handle));
    EXPECT_NEAR(cutoff.getParamValue(), 2000.0f, 30.0f);

    // White noise in; tap 1 answers one second (half a measure at 120 bpm) later, band-passed.
    juce::Random random(7);
    std::vector<float> echo;
    // Gives 468 blocks in all and starts keeping at block 121, which is 1.29 seconds in and so
    // past the echo's arrival at one second.
    const int blocks = (int) (5.0 * rate) / block, firstEcho = (int) (1.3 * rate) / block;
    harness.processBlocks(
        blocks,
        [&](juce::AudioBuffer<float>& b, int) {
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                const float v = random.nextFloat() - 0.5f;
                b.setSample(0, i, v);
                b.setSample(1, i, v);
            }
        },
        [&](const juce::AudioBuffer<float>& b, int index) {
            if (index >= firstEcho)
                echo.insert(echo.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
        });
    // Guards against a spectrum made from too little signal, which would still yield some
    // frequency.
    ASSERT_GT(echo.size(), (size_t) rate);
    // The tolerance is about four bins, since averaged noise keeps some ripple around its peak.
    EXPECT_NEAR(peakFrequency(echo), 2000.0, 100.0);
}
