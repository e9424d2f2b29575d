// The three editors paint, and a stroke is drawn, while a second thread runs their sources' blocks.
#include "support/AllocationCounter.h"
#include "ui/toolkit/ToolkitEvents.h"
#include "ui/modulation/ADSRModUI.h"
#include "ui/modulation/EnvFollModUI.h"
#include "ui/modulation/ModEditorFixture.h"
#include "ui/modulation/SeqModUI.h"

#include <atomic>
#include <thread>

using ModEditorsThreads = ModEditorFixture;

// The test thread paints the editors in turn and draws strokes on the sequencer's graph, while a
// second thread processes all three sources in a loop and counts its allocations. The results are
// read after the join. The editors live in a local vector, without the fixture's host or a window.
TEST_F(ModEditorsThreads, EditorsPaintAndDrawWhileTheBlocksRunWithoutWaitingOrAllocating)
{
    shared->setInternalSampleRate(44100.0f);
    AutoMod::Ptr seq(new SeqMod()), adsr(new ADSRMod()), env(new EnvFollMod());
    std::vector<std::unique_ptr<juce::Component>> editors;
    for (auto* s : { seq.get(), adsr.get(), env.get() })
    {
        editors.emplace_back(s->getEditor());
        editors.back()->setSize(editorWidth, editorHeight);
    }
    // Index 0 is the sequencer because the editors were made in the order seq, adsr, env; the
    // states below use the same order.
    auto& graph = dynamic_cast<SeqModUI&>(*editors[0]).getGraph();

    // Each block's state is an owner's monitored one, which the source makes its current state.
    std::vector<AutoMod::ModState::Ptr> states;
    for (auto* s : { seq.get(), adsr.get(), env.get() })
    {
        states.emplace_back(new AutoMod::ModState());
        states.back()->numSamples = 256;
        states.back()->inputLevel = 0.3f;
        s->addState(states.back());
    }

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    // A plain variable is enough: the thread writes it before it ends and the test reads it after
    // join().
    std::size_t allocations = 0;
    std::thread audio([&] {
        AutoMod* sources[] = { seq.get(), adsr.get(), env.get() };
        for (int i = 0; i < 3; ++i)
            sources[i]->processAutomation(states[(size_t) i]); // the first block sizes the buffers
        // Opened after the warm-up blocks, so that their buffer sizing is not counted.
        AllocationCounter::Scope scope;
        while (! stop.load())
        {
            for (int i = 0; i < 3; ++i)
            {
                // The level cycles through 0, 0.1 up to 0.6 and back to 0, the same for all three
                // sources within one round.
                states[(size_t) i]->inputLevel = (blocks.load() % 7) * 0.1f;
                sources[i]->processAutomation(states[(size_t) i]);
            }
            ++blocks;
        }
        allocations = scope.count();
    });

    juce::Image image(juce::Image::ARGB, editorWidth, editorHeight, true, juce::SoftwareImageType());
    for (int i = 0; i < 1000; ++i)
    {
        {
            juce::Graphics g(image);
            editors[(size_t) (i % 3)]->paintEntireComponent(g, false);
        }
        // Keeps the points inside the graph's 234 x 111 area; i = 100 gives x = 100 and y = 700 %
        // 111 = 34.
        const float x = static_cast<float>(i % 234);
        const auto e = ToolkitEvents::at(graph, { x, static_cast<float>((i * 7) % 111) });
        // A stroke lasts 100 passes: down at 0, drags from 1 to 98, up at 99. The last pass, 999,
        // is a mouse-up, so no gesture may be left open at the end.
        if (i % 100 == 0)
            graph.mouseDown(e);
        else if (i % 100 == 99)
            graph.mouseUp(e);
        else
            graph.mouseDrag(e);
    }
    stop = true;
    audio.join();

    for (int i = 0; i < 3; ++i)
        (i == 0 ? *seq : i == 1 ? *adsr : *env).removeState(states[(size_t) i]);
    // Without a counted round, zero allocations would prove nothing.
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(allocations, 0u);
    EXPECT_FALSE(dynamic_cast<SeqMod&>(*seq).isGesturing());
}
