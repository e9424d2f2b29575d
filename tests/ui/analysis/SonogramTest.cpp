/*
 * Tests the spectrogram view in two ways. The first test takes the full path: the harness plays a
 * tone, the history's worker turns it into frames, and painting the view draws the new frames as
 * image columns. The other two need no audio: they fill an FFT_Frame by hand and check which value
 * is read for a height and how it becomes a row. The small helpers wait on the message loop, paint
 * a component and find the brightest row.
 */
#include "dsp/fft/FFT_Frame.h"
#include "effects/analysis/AudioVisualAP.h"
#include "framework/shared/MySharedData.h"
#include "framework/util/ValueRanges.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"
#include "ui/analysis/AnalysisTestSupport.h"
#include "ui/analysis/Sonogram.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace AnalysisTestSupport;

namespace
{
constexpr double rate = 48000.0;

// Waits by running the message loop in 2 ms slices, so posted work goes on meanwhile. The
// condition is tested first, so one that already holds returns at once; false means the time ran
// out.
bool pumpUntil(const std::function<bool()>& condition, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        pump(2);
    }
    return true;
}

// The middle of the brightest rows of a column.
float brightestRow(const juce::Image& image, int x)
{
    float best = -1.0f;
    int first = 0, last = 0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const float b = image.getPixelAt(x, y).getBrightness();
        // A bin can cover several rows of equal brightness, and their middle is wanted: rows 10 to
        // 13 give 11.5. The small tolerance absorbs rounding, and only a row directly below the
        // band extends it, so a separate band of the same brightness is ignored.
        if (b > best + 1.0e-4f)
        {
            best = b;
            first = last = y;
        }
        else if (std::abs(b - best) <= 1.0e-4f && last == y - 1)
            last = y;
    }
    return 0.5f * (float) (first + last);
}

// Also called just for its effect, with the image dropped: the view draws waiting frames into its
// own image when it is painted.
juce::Image paintOf(juce::Component& c)
{
    auto image = blank(c.getWidth(), c.getHeight());
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}
} // namespace

TEST(Spectrogram, ABarOfAToneDrawsItsBinsRowAndTheStoppedTransportNothing)
{
    AudioVisualAP effect;
    EffectHarness harness(effect);
    harness.getPlayHead().playing = false;
    harness.prepare(rate, 512);
    const int size = effect.getAnalyser().fftSize.load();
    auto& history = effect.getHistory();
    ASSERT_TRUE(pumpUntil([&] { return history.isThreadRunning(); }, 1000));

    Spectrogram view(&history);
    view.setSize(400, 300);
    EXPECT_EQ(view.getImage().getWidth(), FFT_History::numFrames);
    EXPECT_EQ(view.getImage().getHeight(), 300);

    auto phase = std::make_shared<double>(0.0);
    // 512 samples hold 10.67 cycles of 1 kHz, so the phase has to continue between blocks. The
    // shared pointer keeps a single phase even if the std::function is copied.
    const EffectHarness::Fill tone = [phase](juce::AudioBuffer<float>& b, int) {
        Signals::sine(b, 1000.0, rate, 0.5f, *phase);
        *phase += 2.0 * juce::MathConstants<double>::pi * 1000.0 * b.getNumSamples() / rate;
    };

    // Stopped: the history stays at frame 0, nothing is drawn.
    for (int b = 0; b < 40; ++b)
    {
        harness.processBlocks(1, tone);
        pump(1);
    }
    EXPECT_EQ(history.getNextFrame(), 0);
    paintOf(view);
    EXPECT_EQ(view.getLastDrawnFrame(), 0);
    for (int x = 0; x < view.getImage().getWidth(); x += 7)
        ASSERT_EQ(view.getImage().getPixelAt(x, 150).getAlpha(), 0) << x;

    // One bar at 120 bpm, played in real time for the worker.
    harness.getPlayHead().playing = true;
    for (int b = 0; b < (int) (2.0 * rate / 512); ++b)
    {
        harness.processBlocks(1, tone);
        pump(1);
    }
    ASSERT_TRUE(pumpUntil([&] { return history.getNextFrame() >= 100; }, 5000)) << history.getNextFrame();
    // The worker must stand still before the paint; a frame added afterwards would make the two
    // counts below differ.
    history.stopWorker();
    paintOf(view);
    const int drawn = view.getLastDrawnFrame();
    EXPECT_EQ(drawn, history.getNextFrame());

    // The view shows whole bins, so the row is worked out from the nearest bin's frequency and not
    // from 1000 Hz itself. With a size of 8192, 170.67 rounds to bin 171, which is about 1002 Hz.
    const int bin = (int) std::lround(1000.0 * size / rate);
    const float p = AudioSpectrumMel.convertTo0to1((float) (bin * rate / size));
    const float H = (float) view.getImage().getHeight();
    for (int column : { drawn - 3, drawn - 2, drawn - 1 })
        EXPECT_NEAR(brightestRow(view.getImage(), column), (1.0f - p) * H, 2.0f) << "column " << column;
}

TEST(Spectrogram, NegativeValuesRepeatTheRowBelowAndMfccChangeDrawsTheMelSpectrum)
{
    FFTProcessor source;
    FFT_History history(&source);
    Spectrogram view(&history);
    view.setSize(200, 100); // 128 columns by 100 rows

    FFT_Frame frame(1024);
    // 100 mel values for 100 rows, so each row stands for one value, with the lowest at the
    // bottom.
    frame.set_FFT_Res(1024, 100);
    for (int j = 0; j < 100; ++j)
    {
        frame.melChange.set(j, j < 50 ? 1.25f : -1.0f); // brightness 0.5, then falling
        frame.melSpectrum.set(j, j == 80 ? 2.5f : 0.0f);
    }
    view.typeSelector.setSelectedId(5, juce::dontSendNotification); // "Mel Change"
    view.drawFrame(&frame, 0, 128);
    // Rows 99 and 60 read the positive half directly. Rows 20 and 1 read -1 and so repeat the row
    // below, which carries the 0.5 all the way up.
    for (int r : { 99, 60, 20, 1 }) // row 0 reads past the array: 0
        EXPECT_NEAR(view.getImage().getPixelAt(0, r).getBrightness(), 0.5f, 0.01f) << "row " << r;

    view.typeSelector.setSelectedId(7, juce::dontSendNotification); // "MFCC Change"
    // Drawn into column 1, so that column 0 keeps the first picture for the last check of the
    // test.
    view.drawFrame(&frame, 1, 128);
    // 0.805 * 100 falls within value 80, the only one that isn't zero. Seen from the top this is
    // row 19.5.
    EXPECT_EQ(view.getSpectralDataForY(&frame, 0.805f), 2.5f);
    EXPECT_NEAR(brightestRow(view.getImage(), 1), 100.0f * (1.0f - 0.805f), 1.0f);

    // Too small to lay out: the image stays.
    const auto* pixels = juce::Image::BitmapData(view.getImage(), juce::Image::BitmapData::readOnly).data;
    view.setSize(20, 20);
    EXPECT_EQ(juce::Image::BitmapData(view.getImage(), juce::Image::BitmapData::readOnly).data, pixels);
    EXPECT_EQ(view.getImage().getHeight(), 100);
    EXPECT_NEAR(view.getImage().getPixelAt(0, 60).getBrightness(), 0.5f, 0.01f);
}

TEST(Spectrogram, TheImageIsCappedAndBinsStayWithinTheFrame)
{
    FFTProcessor source;
    FFT_History history(&source);
    Spectrogram view(&history);
    EXPECT_LE(view.getImage().getHeight(), Spectrogram::maximumRows);
    view.setSize(300, 2000);
    EXPECT_EQ(view.getImage().getHeight(), Spectrogram::maximumRows);

    // At 32 kHz the top rows lie past the last bin: they read the last one.
    juce::SharedResourcePointer<MySharedData> shared;
    // The rate lives in data shared with other tests, so it is saved here and put back at the end.
    const float previousRate = shared->getInternalSampleRate();
    shared->setInternalSampleRate(32000.0f);
    FFT_Frame frame(64);
    // Each magnitude equals its index, so the value returned tells which bin was read.
    for (int k = 0; k < frame.bins.size(); ++k)
        frame.bins.getReference(k).magnitude = (float) k;
    EXPECT_EQ(view.getSpectralDataForY(&frame, 1.0f), (float) (frame.bins.size() / 2 - 1));
    // Without a frame the view reads silence.
    EXPECT_EQ(view.getSpectralDataForY(nullptr, 0.5f), 0.0f);
    shared->setInternalSampleRate(previousRate);
}
