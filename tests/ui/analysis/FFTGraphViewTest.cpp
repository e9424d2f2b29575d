/*
 * Tests the spectrum view from its image sizes and colours to its render thread. Most tests call
 * renderPass themselves after feeding the analyser, which makes the number of passes exact, and
 * then read the smoothed bins, the trail image or a snapshot painted by paintOn. The thread tests
 * instead run the message loop, which lets the views start their own threads, and check that these
 * end with the view and cope with resizing. Expected positions come from the same mel range that
 * the view's frequency axis follows.
 */
#include "effects/analysis/FFTProcessor.h"
#include "framework/util/ValueRanges.h"
#include "support/EffectHarness.h"
#include "support/ReviewImages.h"
#include "support/Signals.h"
#include "support/ThreadsAfterShutdown.h"
#include "ui/analysis/FFTGraphView.h"
#include "ui/analysis/AnalysisTestSupport.h"
#include "ui/toolkit/RefreshReadiness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

using namespace AnalysisTestSupport;

namespace
{
// Scans row by row from the top, so the first hit is the highest pixel, and the leftmost one if
// several share that row. Returns -1 when no pixel is opaque enough.
int topmostPixelX(const juce::Image& image, int minimumAlpha)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() >= minimumAlpha)
                return x;
    return -1;
}

// Pixels below the alpha limit are passed over because their stored colour has few steps left and
// gives a meaningless saturation. The result is 0 when none qualifies.
float largestSaturation(const juce::Image& image, int minimumAlpha)
{
    float most = 0.0f;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = image.getPixelAt(x, y); c.getAlpha() >= minimumAlpha)
                most = juce::jmax(most, c.getSaturation());
    return most;
}

// Among equal bins the lowest index wins; an empty array gives 0.
int loudestBin(const juce::Array<float>& bins)
{
    int best = 0;
    for (int i = 1; i < bins.size(); ++i)
        if (bins[i] > bins[best])
            best = i;
    return best;
}
} // namespace

TEST(FFTGraphView, ImageSizesAndBinsFollowTheViewSize)
{
    // The image has half the view's size within limits: 1200 x 400 gives 600 x 200, while 30 x 30
    // is held at 20 instead of 15 and 4000 wide stops at 1024 instead of 2000. The smallest view
    // also gets fewer bins and paints nothing.
    for (const auto& [w, h, iw, ih, bins, paints] : { std::tuple { 30, 30, 20, 20, 128, false },
                                                      { 1200, 400, 600, 200, 512, true },
                                                      { 4000, 60, 1024, 30, 512, true } })
    {
        SCOPED_TRACE(juce::String(w) + " x " + juce::String(h));
        FFTGraphView view(nullptr);
        view.setSize(w, h);
        view.renderPass(); // takes up the new size
        EXPECT_EQ(view.getTrail().getWidth(), iw);
        EXPECT_EQ(view.getTrail().getHeight(), ih);
        EXPECT_EQ(view.getImage(0).getWidth(), iw);
        EXPECT_EQ(view.getNumBins(), bins);

        // Something opaque in the front image shows whether paintOn draws at all.
        juce::Image front = view.getImage(0); // shares the pixels
        front.clear(front.getBounds(), juce::Colours::white);
        auto canvas = blank(w, h);
        juce::Graphics g(canvas);
        view.paintOn(g);
        // The canvas starts transparent, so an opaque centre can only come from the white front
        // image.
        EXPECT_EQ(canvas.getPixelAt(w / 2, h / 2).getAlpha() == 255, paints);
    }
}

TEST(FFTGraphView, HighlightAppliesOnlyWithTheHighlightColouring)
{
    FFTGraphView view(nullptr);
    view.setSize(400, 200);
    view.renderPass();
    const auto before = view.getFillGradient();
    // Under options 0 and 1 setHighlight must leave the gradient as it was; the render pass gives
    // a wrong change the chance to show.
    for (int colour : { 0, 1 })
    {
        view.options.colour = colour;
        view.setHighlight(juce::Colours::red, 0.5f, 0.1f);
        view.renderPass();
        EXPECT_TRUE(view.getFillGradient() == before) << "colour option " << colour;
    }
    view.options.colour = 2;
    view.setHighlight(juce::Colours::red, 0.5f, 0.1f);
    view.renderPass();
    const auto lit = view.getFillGradient();
    EXPECT_FALSE(lit == before);
    EXPECT_EQ(lit.getColourAtPosition(0.5), juce::Colours::red);
    // The band runs 0.1 to either side of its centre 0.5, measured on the image and not on the
    // view: a 400 wide view has a 200 wide image, so the ends are at 80 and 120.
    EXPECT_NEAR(lit.point1.x, 0.4f * 200.0f, 0.01f);
    EXPECT_NEAR(lit.point2.x, 0.6f * 200.0f, 0.01f);
}

TEST(FFTGraphView, ASineDrawsItsPeakAtItsMelPositionThenFallsAndGreys)
{
    FFTProcessor fft;
    EffectHarness harness(fft);
    harness.prepare(48000.0, 960); // a block per 20 ms pass; 1 kHz fits 20 whole cycles in each
    FFTGraphView view(&fft);
    view.setSize(1200, 400);

    const float amplitude = juce::Decibels::decibelsToGain(-12.0f);
    // 500 ms: a pass after every block, drawing whenever a quarter frame is new.
    for (int pass = 0; pass < 25; ++pass)
    {
        harness.processBlocks(1,
                              [&](juce::AudioBuffer<float>& b, int) { Signals::sine(b, 1000.0, 48000.0, amplitude); });
        view.renderPass();
    }
    // The fall further down takes 5 off in each of ten passes. Starting above 50 keeps the
    // activity from reaching zero, where the straight-line expectation would no longer hold.
    ASSERT_GT(view.getActivity(), 50.0f);

    const float position = AudioSpectrumMel.convertTo0to1(1000.0f);
    EXPECT_NEAR(position, 0.537f, 0.005f);
    const int peak = loudestBin(view.getSmoothed());
    // 0.537 of 512 bins is about bin 275. Two bins either way allow for the FFT's own frequency
    // steps.
    EXPECT_NEAR(peak, std::lround(position * 512.0f), 2);

    auto snapshot = blank(1200, 400);
    {
        juce::Graphics g(snapshot);
        view.paintOn(g);
    }
    // The same position on the 1200 wide view is about x = 644. The alpha limit of 32 skips the
    // faint surroundings of the curve.
    EXPECT_NEAR(topmostPixelX(snapshot, 32), position * 1200.0f, 5.0f);
    ReviewImages::write(snapshot, "analysis-spectrum-1khz");

    // The input stops: past 100 ms each pass lets the held bins fall by 0.25 and the activity by 5.
    juce::Thread::sleep(120);
    float held = view.getSmoothed()[peak];
    const float activity = view.getActivity();
    for (int pass = 1; pass <= 10; ++pass)
    {
        ASSERT_TRUE(view.renderPass());
        // Each pass is compared with the one before, so rounding doesn't add up over the ten
        // passes; the floor of 0 applies once less than 0.25 is left.
        EXPECT_NEAR(view.getSmoothed()[peak], juce::jmax(0.0f, held - 0.25f), 1.0e-4f);
        held = view.getSmoothed()[peak];
        EXPECT_FLOAT_EQ(view.getActivity(), activity - 5.0f * (float) pass);
        EXPECT_FALSE(view.isActive.load());
    }
    // With the input gone the trail loses its colour, so what is still visible must be almost
    // grey.
    EXPECT_LT(largestSaturation(view.getTrail(), 8), 0.05f);

    // Once the curve has fallen and the trail faded out, passes draw nothing (the owners' repaints follow
    // the drawn passes) until the analyser sounds again.
    int passes = 0;
    // The limit of 2000 only stops an endless loop if the view never comes to rest; the check
    // after it is the real bound.
    while (view.renderPass() && passes < 2000)
        ++passes;
    EXPECT_LT(passes, FFTGraphView::fadePasses + 100);
    int brightest = 0;
    for (int y = 0; y < view.getTrail().getHeight(); ++y)
        for (int x = 0; x < view.getTrail().getWidth(); ++x)
            brightest = juce::jmax(brightest, (int) view.getTrail().getPixelAt(x, y).getAlpha());
    // One step of 8-bit alpha may remain, since fading by multiplication can stall there through
    // rounding.
    EXPECT_LE(brightest, 1) << "the trail has faded";
    const auto frames = view.framesRendered.load();
    // At rest the pass must report false and leave the frame counter alone; owners would otherwise
    // go on repainting an unchanged picture.
    for (int pass = 0; pass < 20; ++pass)
        EXPECT_FALSE(view.renderPass());
    EXPECT_EQ(view.framesRendered.load(), frames);
    bool drew = false;
    // One block may bring less than the new quarter frame that a drawing needs, so up to 20 are
    // tried. Stopping at the first drawn pass is what makes the count exactly one higher.
    for (int block = 0; block < 20 && ! drew; ++block)
    {
        harness.processBlocks(1,
                              [&](juce::AudioBuffer<float>& b, int) { Signals::sine(b, 1000.0, 48000.0, amplitude); });
        drew = view.renderPass();
    }
    EXPECT_TRUE(drew) << "sounding again, the analyser is drawn again";
    EXPECT_EQ(view.framesRendered.load(), frames + 1);
}

TEST(FFTGraphView, TheMonoAndHighlightColouringsReachTheDrawnSpectrum)
{
    // An owner's "Mono" choice is a one-colour gradient; "Highlight" lights a band around the tone.
    const auto mono = juce::Colours::cyan.withBrightness(0.8f);
    const float position = AudioSpectrumMel.convertTo0to1(1000.0f);
    for (int colour : { 1, 2 })
    {
        SCOPED_TRACE(colour);
        // A new analyser and view for each colouring, so no trail in the previous colour remains
        // in the picture.
        FFTProcessor fft;
        EffectHarness harness(fft);
        harness.prepare(48000.0, 960);
        FFTGraphView view(&fft);
        view.setSize(1200, 400);
        view.options.colour = colour;
        if (colour == 1)
        {
            // Both ends are the same cyan at alpha 0. Only the opacity changes along the gradient,
            // so the hue is the same wherever the peak falls.
            juce::ColourGradient g(mono.withAlpha(0.0f), 0.0f, 0.0f, mono.withAlpha(0.0f), 1.0f, 0.0f, false);
            g.addColour(0.5, mono);
            view.setGradient(g);
        }
        else
        {
            // Centred on the tone's own position, so that the peak lies in the middle of the band,
            // where the colour is pure orange.
            view.setHighlight(juce::Colours::orange, position, 0.1f);
        }
        for (int pass = 0; pass < 25; ++pass)
        {
            harness.processBlocks(1, [](juce::AudioBuffer<float>& b, int) {
                Signals::sine(b, 1000.0, 48000.0, juce::Decibels::decibelsToGain(-12.0f));
            });
            view.renderPass();
        }
        auto snapshot = blank(1200, 400);
        {
            juce::Graphics g(snapshot);
            view.paintOn(g);
        }
        // The curve's peak takes the chosen colour, not the default rainbow's at that place.
        const int x = topmostPixelX(snapshot, 32);
        // Stops here if nothing was drawn: the search down the column below needs a valid x.
        ASSERT_GE(x, 0);
        int y = 0;
        // topmostPixelX gives only the column, so its row is looked up here. The loop needs no
        // bound, as this column is known to hold a pixel with alpha of at least 32.
        while (snapshot.getPixelAt(x, y).getAlpha() < 32)
            ++y;
        const auto peak = snapshot.getPixelAt(x, y);
        const float wanted = colour == 1 ? mono.getHue() : juce::Colours::orange.getHue();
        EXPECT_NEAR(peak.getHue(), wanted, 0.03f);
        // The snapshot is transparent around the curve; a black ground makes the saved picture
        // readable. The checks above use the snapshot itself.
        auto onBlack = blank(1200, 400);
        {
            juce::Graphics g(onBlack);
            g.fillAll(juce::Colours::black);
            g.drawImageAt(snapshot, 0, 0);
        }
        ReviewImages::write(onBlack, colour == 1 ? "analysis-spectrum-1khz-mono" : "analysis-spectrum-1khz-highlight");
    }
}

TEST(FFTGraphView, TheDifferenceDisplayDrawsTheLevelRatioOnItsDecibelScale)
{
    FFTProcessor fft;
    EffectHarness harness(fft);
    harness.prepare(48000.0, 2048);
    FFTGraphView view(&fft);
    view.setSize(1200, 400);
    view.diffDisplay = 1;

    juce::AudioBuffer<float> input(2, 2048), processed(2, 2048);
    for (int pass = 0; pass < 20; ++pass)
    {
        // Noise has energy at all frequencies, so the ratio can be read anywhere on the axis. The
        // second buffer is the same noise at half gain, which makes the ratio -6.02 dB throughout,
        // whatever the noise values are.
        Signals::whiteNoise(input, 100 + pass, 0.25f);
        processed.makeCopyOf(input);
        processed.applyGain(0.5f);
        fft.process_difference(input, processed);
        view.renderPass();
    }
    auto snapshot = blank(1200, 400);
    {
        juce::Graphics g(snapshot);
        view.paintOn(g);
    }
    // The scale runs from -24 dB at the bottom to +24 dB at the top, with 0 dB at y = 200. For
    // -6.02 dB that is 17.98 / 48 = 0.375 of the height from below, so y is about 250.
    const float expectedY = 400.0f * (1.0f - (-6.02f + 24.0f) / 48.0f);
    for (float hz : { 100.0f, 1000.0f, 5000.0f })
    {
        const int x = (int) std::lround(AudioSpectrumMel.convertTo0to1(hz) * 1200.0f);
        EXPECT_NEAR((float) mostOpaqueRow(snapshot, x), expectedY, 3.0f) << hz << " Hz";
    }
    ReviewImages::write(snapshot, "analysis-spectrum-difference");
}

TEST(FFTGraphView, OptionButtonsReportTheirChoiceAndSetTheLength)
{
    const RefreshReadiness::ScopedForce ready;
    FFTProcessor fft;
    EffectHarness harness(fft);
    harness.prepare(44100.0, 512);
    FFTGraphView view(&fft);
    auto& options = view.options;
    options.setSize(180, 200);

    std::vector<std::pair<int, int>> reported;
    options.onOptionsChanged = [&](int type, int colour) { reported.emplace_back(type, colour); };
    // Calling onClick directly runs the handler at once, without waiting for the message loop as
    // triggerClick would.
    options.typeButtons[2]->onClick();   // "Diff"
    options.colourButtons[1]->onClick(); // "Mono"
    options.lengthButtons[1]->onClick(); // "M"
    // Each report carries both current choices, so the second still has type 2. The length button
    // adds no report; it acts on the analyser's fftSize instead.
    EXPECT_EQ(reported, (std::vector<std::pair<int, int>> { { 2, 0 }, { 2, 1 } }));
    EXPECT_EQ(options.typeButtons[2]->getButtonText(), "Diff");
    EXPECT_EQ(options.lengthButtons[1]->getButtonText(), "M");
    EXPECT_EQ(fft.fftSize.load(), 8192);

    const std::pair<juce::OwnedArray<juce::Button>*, int> rows[] = { { &options.typeButtons, 2 },
                                                                     { &options.colourButtons, 1 },
                                                                     { &options.lengthButtons, 1 } };
    // Each row works as a radio group: the chosen button is on and the other two are off.
    for (auto& [row, lit] : rows)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ((*row)[i]->getToggleState(), i == lit);

    // Rows of buttons, each row r + 4 below the previous one.
    const int c = (180 - 8) / 3, r = (200 - 36) / 6;
    EXPECT_EQ(options.typeButtons[1]->getBounds(), juce::Rectangle<int>(4 + c, r + 20, c, r));
    EXPECT_EQ(options.lengthButtons[0]->getY(), r + 20 + 2 * (2 * r + 4));
}

TEST(FFTGraphViewThreads, ViewsBuiltAndDestroyedInQuickSuccessionLeaveNoRenderThread)
{
    // The kernel keeps no name this long (JUCE's naming fails above 15 characters): count the threads.
    FFTProcessor fft;
    // Lets work already posted finish first, so that the count taken next is a steady base.
    pump(20);
    const int before = ThreadsAfterShutdown::countOwnThreads();
    {
        FFTGraphView one(&fft);
        // The thread is started by a posted message, so it can't be running until the message loop
        // has had a turn.
        pump(50);
        EXPECT_TRUE(one.isThreadRunning());
        EXPECT_EQ(ThreadsAfterShutdown::countOwnThreads(), before + 1);
    }
    for (int i = 0; i < 50; ++i)
    {
        auto view = std::make_unique<FFTGraphView>(&fft);
        view->setSize(200, 100);
        // Every third view gets a moment of message loop, so its thread may have started; the
        // others are destroyed with their start still waiting in the queue. Both ways must end
        // without a thread left over.
        if (i % 3 == 0)
            pump(2);
    }
    pump(20); // the starts posted for views already gone find nothing to start
    EXPECT_EQ(ThreadsAfterShutdown::countOwnThreads(), before);
}

TEST(FFTGraphViewThreads, ResizingWhileTwoViewsRenderOneRunningAnalyserIsSafe)
{
    FFTProcessor fft;
    EffectHarness harness(fft);
    harness.prepare(48000.0, 512);
    harness.checkBlocks = false; // the message thread allocates here meanwhile

    FFTGraphView first(&fft), second(&fft);
    first.setSize(600, 200);
    second.setSize(300, 300);
    pump(30);
    // These checks come before the audio thread exists: an ASSERT returns from the test, and
    // leaving with an unjoined std::thread would end the whole program.
    ASSERT_TRUE(first.isThreadRunning());
    ASSERT_TRUE(second.isThreadRunning());

    std::atomic<bool> running { true };
    std::thread audio([&] {
        while (running)
        {
            harness.processBlocks(1, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i + 7, 0.5f); });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    auto canvas = blank(600, 300);
    for (int step = 0; step < 60; ++step)
    {
        // The steps of 37 and 53 wrap at 900 and 400, giving sizes from 200 x 100 up to below 1100
        // x 500 that both grow and shrink. The images are thus replaced while the render threads
        // and the audio thread are at work.
        first.setSize(200 + (step * 37) % 900, 100 + (step * 53) % 400);
        juce::Graphics g(canvas);
        first.paintOn(g);
        second.paintOn(g);
        pump(5);
    }
    // The flag must be cleared before the join, or the loop would never end and the join would
    // wait forever.
    running = false;
    audio.join();
    // There is no value to compare: the test passes by getting here without a crash or a deadlock.
    SUCCEED();
}
