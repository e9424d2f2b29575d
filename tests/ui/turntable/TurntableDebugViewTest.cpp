/*
 * Feeds the deck's debug view by hand and checks what it shows. Values go straight into the three
 * debug queues, or a synthetic timecode signal passes through a running deck, and the view is
 * painted into an off-screen image. The traces are then read back as numbers or as counted pixels.
 * In the frozen case the order matters: the mouse enters first, values and paints follow, and the
 * mouse leaves last.
 */
#include "support/ReviewImages.h"
#include "support/TemporaryMakerFolders.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/DeckFixture.h"
#include "turntable/timecode/TimecodeCarrier.h"
#include "turntable/timecode/TimecodeReader.h"
#include "turntable/vinyl/VinylAdaptor.h"
#include "ui/toolkit/ToolkitEvents.h"
#include "ui/turntable/TurntableDebugView.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Values into the reader's three debug queues, as the audio thread writes them for each decoded event.
void queueEvents(Turntable& deck, int count, float first)
{
    auto& reader = deck.getVinylAdaptor().getReader();
    std::vector<float> values((size_t) count);
    for (int q = 0; q < TimecodeReader::numDebugQueues; ++q)
    {
        // Each queue is shifted by a whole 1.0, so a value tells which queue it came from: with
        // first 0.7 and i = 39, queue 0 gets 0.739 and queue 2 gets 2.739.
        for (int i = 0; i < count; ++i)
            values[(size_t) i] = first + (float) i * 0.001f + (float) q;
        reader.getDebugQueue(q)->writeTo(values.data(), count);
    }
}

juce::Image paintOf(juce::Component& c)
{
    // The image starts out transparent, so an alpha of 255 in it can only come from the
    // component's own paint.
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paint(g);
    return image;
}

// Pixels near one of the three trace colours.
int tracePixels(const juce::Image& image)
{
    int count = 0;
    for (int i = 0; i < TurntableDebugView::numTraces; ++i)
    {
        const auto colour = juce::Colour(TurntableDebugView::traceBaseColour).withRotatedHue(0.2f * (float) i);
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
            {
                const auto p = image.getPixelAt(x, y);
                if (std::abs(p.getRed() - colour.getRed()) + std::abs(p.getGreen() - colour.getGreen())
                        + std::abs(p.getBlue() - colour.getBlue())
                    < 10)
                    ++count;
            }
    }
    return count;
}
} // namespace

TEST(TurntableDebugView, TracesStandStillUnderTheMouseAndCatchUpOnLeaving)
{
    struct Case
    {
        const char* name;
        int whileFrozen;
        int expectedPosition; // after leaving: the first queue's count modulo the width
    };
    for (const auto& c : { Case { "a few events", 80, 80 }, Case { "more than the width", 900, 900 % 700 } })
    {
        SCOPED_TRACE(c.name);
        DeckFixture f;
        TurntableDebugView view(f.deck);
        ASSERT_EQ(view.getBounds(), juce::Rectangle<int>(10, 10, 700, 300));
        ASSERT_EQ(view.getTrace(0).size(), 700);
        EXPECT_TRUE(view.isAlwaysOnTop() && view.isOpaque() && view.isVisible());

        view.mouseEnter(ToolkitEvents::at(view, { 50.0f, 50.0f }));
        // Fed in two halves with a paint after each, so the values have to survive a paint while
        // frozen.
        queueEvents(*f.deck, c.whileFrozen / 2, 0.5f);
        paintOf(view);
        queueEvents(*f.deck, c.whileFrozen - c.whileFrozen / 2, 0.7f);
        paintOf(view);
        EXPECT_EQ(view.getWritePosition(), 0) << "frozen";
        EXPECT_FLOAT_EQ(view.getTrace(0)[0], 0.0f);

        // x = 750 lies outside the 700 wide view. The waiting values are taken in during this
        // call, as no paint comes before the checks.
        view.mouseExit(ToolkitEvents::at(view, { 750.0f, 50.0f }));
        EXPECT_EQ(view.getWritePosition(), c.expectedPosition);
        const int w = 700, second = c.whileFrozen - c.whileFrozen / 2;
        // The newest value sits one place before the write position; adding w keeps the index from
        // going negative at position 0. For 900 values it is (200 + 699) % 700 = 199.
        const auto newest = (c.expectedPosition + w - 1) % w;
        EXPECT_FLOAT_EQ(view.getTrace(0)[newest], 0.7f + (float) (second - 1) * 0.001f);
        EXPECT_FLOAT_EQ(view.getTrace(2)[newest], 2.7f + (float) (second - 1) * 0.001f) << "its own queue";
        if (c.whileFrozen > w) // only the newest 700 are kept, the oldest of them shown first
        {
            // Of 900 values the first 200 are gone, so the oldest one left is index 200 of the
            // first batch: 0.5 + 0.2 = 0.7.
            EXPECT_FLOAT_EQ(view.getTrace(0)[c.expectedPosition], 0.5f + (float) (c.whileFrozen - w) * 0.001f);
        }

        // Nothing more waits: a paint moves nothing.
        paintOf(view);
        EXPECT_EQ(view.getWritePosition(), c.expectedPosition);
    }
}

TEST(TurntableDebugView, WithoutADeckOnlyTheFrameIsDrawn)
{
    TurntableDebugView bare(nullptr);
    const auto frame = paintOf(bare);
    EXPECT_EQ(tracePixels(frame), 0);
    EXPECT_EQ(frame.getPixelAt(350, 150).getAlpha(), 255) << "opaque";

    // The deck decodes a record that slows down, stops and runs backwards.
    DeckFixture f;
    auto& adaptor = f.deck->getVinylAdaptor();
    adaptor.setChannel(0);
    adaptor.setType(TimecodeReader::serato);
    TimecodeCarrier carrier;
    carrier.sampleRate = f.sampleRate;
    carrier.noiseRms = 0.01f;
    int block = 0;
    // The lambda holds carrier and block by reference, so the deck may run only while both are in
    // scope. The speed starts at 1, passes zero after about 19 calls and is close to -1 after
    // about 38.
    f.input = [&](juce::AudioBuffer<float>& b) {
        carrier.setSpeed(TimecodeReader::serato, std::cos((double) block++ / 12.0));
        carrier.render(b.getWritePointer(0), b.getWritePointer(1), b.getNumSamples());
    };
    TurntableDebugView view(f.deck);
    for (int round = 0; round < 40; ++round)
    {
        f.run(2);
        paintOf(view);
    }
    const auto traces = paintOf(view);
    EXPECT_GT(tracePixels(traces), 100);
    ReviewImages::write(traces, "TurntableDebugView");
}

TEST(TurntableDebugView, TheProcessorMakesOneOnItsFirstDeck)
{
    TemporaryMakerFolders folders;
    VantorelProcessor processor;
    // The test owns the view. It is declared after the processor and is therefore destroyed before
    // it.
    std::unique_ptr<juce::Component> made(processor.getDebugView());
    auto* view = dynamic_cast<TurntableDebugView*>(made.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getDeck(), processor.getDeck());
}
