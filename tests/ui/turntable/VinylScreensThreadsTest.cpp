#include "turntable/deck/DeckFixture.h"
#include "turntable/vinyl/VinylAdaptor.h"
#include "ui/turntable/TT_FreqGraph.h"
#include "ui/turntable/TurntableDebugView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// The deck decodes a carrier on its own thread while the speed graph and the debug view read what it
// writes: the history ring and the reader's debug queues.
TEST(VinylScreensThreads, TheDeckProcessesWhileTheGraphAndTheDebugViewPaint)
{
    DeckFixture f;
    auto& adaptor = f.deck->getVinylAdaptor();
    adaptor.setChannel(0);
    adaptor.setType(TimecodeReader::serato);
    f.playCarrier(1000.0, 0.5f);

    TT_FreqGraph graph(f.deck);
    graph.setSize(200, 100);
    TurntableDebugView view(f.deck);
    juce::Image image(juce::Image::ARGB, 700, 300, true);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        while (! stop.load())
        {
            f.run(1);
            ++blocks;
        }
    });

    const auto end = juce::Time::getMillisecondCounter() + 600;
    int paints = 0;
    while (juce::Time::getMillisecondCounter() < end || blocks.load() < 20)
    {
        juce::Graphics g(image);
        graph.paint(g);
        view.paint(g);
        ++paints;
    }
    stop = true;
    audio.join();

    EXPECT_GT(paints, 0);
    EXPECT_GT(f.deck->getSpeedHistory().size(), 0);
    EXPECT_GT(view.getWritePosition(), 0) << "the decoded events reached the view";
}
