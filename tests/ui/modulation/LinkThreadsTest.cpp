// Link edits from the screens while the audio thread adds the sources' outputs to the linked parameters.
#include "framework/plugin/TestPlugin.h"
#include "ui/modulation/ModLinkViewer.h"
#include "ui/modulation/ModLinking.h"
#include "ui/modulation/ModSlider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// One thread accumulates without pause while this one toggles links and moves depth sliders. The
// test looks for crashes and for link counts that have drifted, not for particular output values.
TEST(LinkThreads, LinkingAndDepthEditsWhileTheAudioThreadAccumulates)
{
    TestPlugin plugin { 3 };
    auto source = plugin.addMod(AutoMod::LFO);
    ASSERT_NE(source, nullptr);
    AutoMod::SourceList sources;
    AutoMod::StateList states, none;
    sources.add(source.get());
    AutoMod::syncStatesArray(states, sources);
    constexpr int n = 16;
    // The block length is set before processAutomation, which runs once, ahead of the audio
    // thread. The thread then adds the same block's output again and again.
    states[0]->numSamples = n;
    source->processAutomation(states[0]);

    source->addLink(plugin.getMidiParam(0), 0.3f);
    ModLinkViewer paramViewer(&plugin, plugin.getMidiParam(0));
    ModLinkViewer sourceViewer(&plugin, source);
    ASSERT_EQ(paramViewer.getNumDepthSliders(), 1);
    ASSERT_EQ(sourceViewer.getNumDepthSliders(), 1);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        // The upper limit ends the thread even if stop is never set.
        for (int i = 0; i < 1000000 && ! stop.load(); ++i)
        {
            AutoMod::accumulateModValues(sources, states, none, n, false, true, nullptr);
            // Relaxed order is enough, as the counter only shows progress and hands no data to the
            // other thread.
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });

    // The edits start once the audio thread runs, so that the two overlap.
    while (blocks.load() == 0)
        std::this_thread::yield();
    // With shift held, linkModTo toggles, so links keep appearing and vanishing under the audio
    // thread.
    ModLinking::setModifierQuery([] { return juce::ModifierKeys::shiftModifier; });
    for (int i = 0; i < 10000; ++i)
    {
        linkModTo(plugin.getMidiParam(i % 3), source);
        // Runs from -100 to 99 and starts again every 200 rounds. Even rounds edit through the
        // parameter's viewer, odd ones through the source's.
        const double depth = (i % 200) - 100;
        if (i % 2 == 0)
            paramViewer.getDepthSlider(0)->setValue(depth, juce::sendNotificationSync);
        else
            sourceViewer.getDepthSlider(0)->setValue(depth, juce::sendNotificationSync);
    }
    ModLinking::setModifierQuery(nullptr);
    stop = true;
    // The thread uses this function's locals by reference, so it must have ended before they go
    // and before the counts are compared.
    audio.join();
    EXPECT_GT(blocks.load(), 0);

    // Every count still equals the links to its value object.
    for (int p = 0; p < 3; ++p)
    {
        int links = 0;
        for (int i = 0; i < source->getNumLinks(); ++i)
            links += source->getLink(i).param.get() == plugin.getMidiParam(p) ? 1 : 0;
        EXPECT_LE(links, 1);
        EXPECT_EQ(plugin.getMidiParam(p)->getParam()->linkCount, links);
    }
    source->clearLinks();
}
