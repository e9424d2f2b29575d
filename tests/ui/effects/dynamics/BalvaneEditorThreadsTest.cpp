// The equaliser's panel edited every frame while the bench's second thread runs the effect as the audio
// thread would: the band flags, types, characters and parameters the panel writes are read by the blocks
// (the harness counts the blocks' allocations).
#include "effects/eq/BalvaneEQAP.h"
#include "support/EditorBench.h"
#include "ui/effects/dynamics/BalvaneEditor.h"
#include "ui/effects/dynamics/BalvaneFilterBandControls.h"

#include <gtest/gtest.h>

TEST(BalvaneEditorThreads, EditsEveryFrameWhileTheEqualiserRuns)
{
    EditorBench bench(BalvaneEQAP::typeNumber);
    auto* eq = bench.effectAs<BalvaneEQAP>();
    auto* ui = bench.panelAs<BalvaneEditor>();
    ASSERT_NE(eq, nullptr);
    ASSERT_NE(ui, nullptr);
    auto& panel = ui->getBandControls();
    auto& graph = ui->getGraph();

    // Six bands and five kinds of edit: 30 rounds make each pair once. A round paints the whole graph, which
    // under ThreadSanitizer among other tests takes seconds, so no round repeats a pair.
    bench.startAudio();
    bench.paintAndClickAcross(
        0,
        [&](int round) {
            const int band = round % 6;
            ParaFreqGraph::selectBand(*eq, band);
            bench.pump(1);
            panel.refreshUI();
            switch (round % 5)
            {
                case 0: panel.enableButton.triggerClick(); break;
                case 1: panel.channelModeButton.triggerClick(); break;
                case 2:
                    panel.typeCombo.selectedIndex = round % panel.typeCombo.getNumItems();
                    panel.typeCombo.onChange();
                    break;
                case 3:
                    // Two topologies a time, so that the six such rounds pass through all twelve.
                    panel.topologyCombo.setSelectedItemIndex(2 * (round / 5), juce::sendNotificationSync);
                    panel.topologyCombo.setSelectedItemIndex(2 * (round / 5) + 1, juce::sendNotificationSync);
                    break;
                default:
                    graph.setFocusedFilter(band);
                    eq->getMidiParam(BalvaneEQAP::firstBandParam(band))->setParamValue(200.0f + 50.0f * (float) round);
                    break;
            }
            graph.refreshGraph();
        },
        30);
    bench.stopAudio();
    EXPECT_GT(bench.getBlocksRun(), 0);
}
