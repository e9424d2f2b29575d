// Gestures, keys and paints of the curve editor while a second thread runs the curve source's blocks over the
// same nodes and a third loads scenes into the curve: the audio side never waits, never allocates and reads
// only live nodes, and the editor touches only nodes the loads left.
#include "support/AllocationCounter.h"
#include "ui/modulation/CurveEditorFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

using CurveEditorThreads = CurveEditorFixture;

TEST_F(CurveEditorThreads, EditsWhileTheSourceRunsItsBlocks)
{
    shared->setInternalSampleRate(44100.0f);
    AutoMod::ModState::Ptr state(new AutoMod::ModState());
    state->numSamples = 256;
    source->processAutomation(state); // the first block sizes the output

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::size_t allocations = 0;
    bool finite = true;
    std::thread audio([&] {
        AllocationCounter::Scope scope;
        while (! stop.load())
        {
            source->processAutomation(state);
            finite = finite && std::isfinite(state->getLastOutput());
            ++blocks;
        }
        allocations = scope.count();
    });
    std::thread loader([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            juce::ValueTree scene("curve");
            scene.setProperty("numPts", i % 4, nullptr);
            juce::ValueTree point("pt0");
            point.setProperty("x", 0.1 * (i % 7), nullptr);
            scene.appendChild(point, nullptr);
            source->getCurve().loadScene(scene);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    const auto command = juce::ModifierKeys(juce::ModifierKeys::commandModifier);
    for (int i = 0; i < 300; ++i)
    {
        const float x = (float) ((i * 37) % width), y = (float) ((i * 53) % height);
        switch (i % 6)
        {
            case 0: editor.mouseDoubleClick(event({ x, y }, { x, y })); break;
            case 1: madeUpDrag({ x, y }, { (float) ((i * 11) % width), (float) ((i * 7) % height) }); break;
            case 2: madeUpDrag({ 0, 0 }, { (float) width, (float) height }); break; // select everything
            case 3: key(i % 4 == 3 ? 'C' : 'V', command); break;
            case 4: key(juce::KeyPress::deleteKey); break;
            default:
            {
                juce::Graphics g(image);
                editor.paint(g);
            }
        }
        ProcessorFixture::pumpMessages(1);
    }
    stop = true;
    audio.join();
    loader.join();

    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(finite);
}
