// The Lumetra panel against the threads around it: scenes loaded from another thread replace the nodes the
// curve editor is dragging and deleting, while the effect runs on a third.
#include "effects/dynamics/LumetraAP.h"
#include "support/EditorBench.h"
#include "support/MessagePump.h"
#include "ui/effects/dynamics/CurveGraph.h"
#include "ui/effects/dynamics/LumetraUI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(LumetraEditorThreads, ScenesLoadedWhileNodesAreDraggedAndDeletedLeaveNoSelectionBehind)
{
    EditorBench::Options options;
    options.window = EditorBench::Window::forcedReady;
    EditorBench bench(LumetraAP::typeNumber, options);
    auto* effect = bench.effectAs<LumetraAP>();
    auto* ui = bench.panelAs<LumetraUI>();
    ASSERT_NE(ui, nullptr);
    auto& curve = ui->getCurve();
    juce::ValueTree scene("scene");
    // Saved before any edit and before the loader starts, so each load brings back the untouched
    // nodes.
    effect->saveScene(scene);

    std::atomic<bool> stop { false };
    std::atomic<int> loads { 0 };
    bench.startAudio();
    std::thread loader([&] {
        while (! stop.load())
        {
            // ValueTree copies share their data, so each load gets a deep copy of its own. The
            // counter goes up only after loadScene() returns, so a higher count means a finished
            // load.
            effect->loadScene(scene.createCopy());
            ++loads;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    const auto origin = curve.getPosition();
    // Worked out anew at each use, because a load or a drag may have moved the node. The origin
    // turns curve coordinates into the panel's.
    const auto nodeAt = [&](int i) {
        return origin + juce::Point<float>(curve.get_control_x(i), curve.get_control_y(i)).roundToInt();
    };
    const juce::Point<int> empty = origin + juce::Point<int>(curve.getWidth() / 3, curve.getHeight() / 4);
    int rounds = 0, cleared = 0;
    for (; rounds < 30; ++rounds)
    {
        for (int k = 0; k < 4; ++k)
        {
            // The sideways move changes with k: 6, 3, 0 and -3 px.
            bench.drag(nodeAt(1), nodeAt(1) + juce::Point<int>(6 - 3 * k, 4), 3);
            bench.doubleClick(empty);
            bench.press(nodeAt(1));
            curve.keyPressed(juce::KeyPress(juce::KeyPress::deleteKey), &curve);
            bench.release(nodeAt(1));
            bench.press(nodeAt(0));
            bench.release(nodeAt(0));
            juce::Image image(juce::Image::ARGB, curve.getWidth(), curve.getHeight(), true);
            juce::Graphics g(image);
            // Painting here walks the nodes while the loader may be replacing them.
            curve.paint(g);
        }
        // Once a load has come in after the edits, its change message drops whatever was selected.
        const int before = loads.load();
        ASSERT_TRUE(pumpMessagesUntil([&] { return loads.load() > before; }, 10000));
        // Counts the rounds whose selection was dropped and compares the total after the threads
        // have ended, so one slow round does not end the test early.
        cleared += pumpMessagesUntil([&] { return curve.getSelectedNode() == nullptr; }, 10000) ? 1 : 0;
    }
    stop = true;
    // The loader uses the effect and the locals by reference, so it must have finished before they
    // go away and before the nodes are counted.
    loader.join();
    bench.stopAudio();

    EXPECT_EQ(cleared, rounds);
    EXPECT_GT(loads.load(), rounds);
    EXPECT_EQ(effect->getCurve(0).getNumNodes(), 3) << "the last load's nodes";
    ASSERT_TRUE(pumpMessagesUntil([&] { return curve.getSelectedNode() == nullptr; }));
}
