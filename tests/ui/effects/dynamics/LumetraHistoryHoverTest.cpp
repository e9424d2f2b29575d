// The history strip in a desktop window: with the host stopped and the info layer on, the pointer resting
// over a column shows that column's values.
#include "effects/dynamics/LumetraAP.h"
#include "framework/shared/MySharedData.h"
#include "support/EditorBench.h"
#include "support/PeerMouse.h"
#include "support/ScriptedPlayHead.h"
#include "ui/effects/dynamics/HistoryGraph.h"
#include "ui/effects/dynamics/LumetraUI.h"

#include <gtest/gtest.h>

TEST(LumetraHistoryHover, StoppedWithInfoOnTheColumnUnderThePointerIsReadOut)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    EditorBench bench(LumetraAP::typeNumber);
    auto* effect = bench.effectAs<LumetraAP>();
    auto* ui = bench.panelAs<LumetraUI>();
    ASSERT_NE(ui, nullptr);
    ASSERT_TRUE(bench.isOnDesktop());
    auto& history = ui->getHistory();
    history.getInfoButton().setToggleState(true, juce::dontSendNotification);

    juce::SharedResourcePointer<MySharedData> shared;
    ScriptedPlayHead head;
    shared->getPlayHead().updateFromDAW(&head);
    // Twenty equal values go into each queue, one at a time and already in dB, so whichever filled
    // column is read gives the same three numbers.
    for (auto [queue, value] :
         { std::pair { effect->historyInQueue.get(), -12.0f }, std::pair { effect->historyOutQueue.get(), -6.0f },
           std::pair { effect->historyGainQueue.get(), 6.0f } })
        for (int i = 0; i < 20; ++i)
            queue->writeTo(&value, 1);
    // Read while playing, as the vertical blank would, until the values are in.
    for (int attempt = 0; attempt < 2000 && history.getWritePosition() == 0; ++attempt)
    {
        // Each pass refreshes the graph and then lets messages run; the attempt limit ends the
        // wait if nothing is ever taken in.
        history.refreshGraph();
        bench.pump(10);
    }
    // The loop leaves at the first non-zero position, so all twenty columns must have come in by
    // then.
    ASSERT_EQ(history.getWritePosition(), 20);

    head.playing = false;
    // Changing the flag on the scripted head is not enough: the shared play head learns of the
    // stop when it is updated again.
    shared->getPlayHead().updateFromDAW(&head);
    // The newest column is at the right edge. The point is converted to the panel's coordinates
    // because the mouse event is sent to the panel, not to the strip.
    const auto over = ui->getLocalPoint(&history, juce::Point<int>(history.getWidth() - 1, history.getHeight() / 2));
    PeerMouse::send(*ui, over, {});
    bench.pump(20);
    juce::Image image(juce::Image::ARGB, history.getWidth(), history.getHeight(), true);
    {
        juce::Graphics g(image);
        history.paint(g);
    }
    EXPECT_EQ(history.getReadouts(), juce::StringArray({ "IN -12.0 dB", "OUT -6.0 dB", "GR 6.0 dB" }));

    // The toggle sends no notification, so the paint that follows has to pick up the new state and
    // clear the readouts.
    history.getInfoButton().setToggleState(false, juce::dontSendNotification);
    {
        juce::Graphics g(image);
        history.paint(g);
    }
    EXPECT_TRUE(history.getReadouts().isEmpty()) << "the info layer off shows none";
    // Takes the pointer off the tested column before the bench goes away.
    PeerMouse::send(*ui, { 1, 1 }, {});
}
