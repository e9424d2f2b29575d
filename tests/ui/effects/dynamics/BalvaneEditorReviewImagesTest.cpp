// Pictures of the equaliser's panel for a person to look at: four bands over each spectrum option, and the
// band panel with the standard and the morphing response-type lists.
#include "effects/eq/BalvaneEQAP.h"
#include "support/EditorBench.h"
#include "support/ReviewImages.h"
#include "ui/effects/dynamics/BalvaneEditor.h"
#include "ui/effects/dynamics/BalvaneFilterBandControls.h"

#include <gtest/gtest.h>

TEST(BalvaneEditorReviewImages, FourBandsOverEachSpectrumAndBothTypeLists)
{
    EditorBench bench(BalvaneEQAP::typeNumber);
    auto* eq = bench.effectAs<BalvaneEQAP>();
    auto* ui = bench.panelAs<BalvaneEditor>();
    ASSERT_NE(eq, nullptr);
    ASSERT_NE(ui, nullptr);
    auto& graph = ui->getGraph();
    graph.setFocusedFilter(1);
    eq->getMidiParam(BalvaneEQAP::firstBandParam(1) + 1)->updateValue(0.8f, true, 0.0);
    bench.pump(50);

    bench.startAudio();
    // Indexed by the spectrum type passed to typeClicked, so the order of the names has to follow
    // the option numbers.
    const char* names[] = { "out", "in-out", "diff" };
    for (int type = 0; type < 3; ++type)
    {
        graph.graphOptions.typeClicked(type);
        // The target is counted from the blocks already run, so each option gets 60 more blocks. A
        // fixed total of 60 would already be reached when the second option is chosen.
        bench.waitForBlocks(bench.getBlocksRun() + 60);
        bench.pump(300);
        for (int redraw = 0; redraw < 3; ++redraw)
            graph.refreshGraph();
        EXPECT_TRUE(bench.writePng(juce::String("BalvaneEditor-four-bands-") + names[type]).existsAsFile());
    }
    bench.stopAudio();

    auto& panel = ui->getBandControls();
    panel.setVisible(true);
    // Reads the combo anew at each call, so the same lambda records whichever type list the
    // current character offers. It writes two pictures: the icons with their labels under the name
    // with "-list" added, and the panel itself under the plain name.
    const auto writeList = [&panel](const juce::String& name) {
        juce::Array<const juce::Drawable*> icons;
        juce::StringArray labels;
        for (int i = 0; i < panel.typeCombo.getNumItems(); ++i)
        {
            icons.add(panel.typeCombo.getIcon(i));
            labels.add(panel.typeCombo.getItemName(i));
        }
        ReviewImages::write(ReviewImages::contactSheet(icons, labels, juce::Colours::black), name + "-list");
        EXPECT_TRUE(ReviewImages::writeComponent(panel, name).existsAsFile());
    };
    writeList("BalvaneBandPanel-standard-types");
    // Item ids are the enumerator plus one, because a JUCE combo box keeps id 0 for no selection.
    // The synchronous notification lets the type list change before it is counted on the next
    // line.
    panel.topologyCombo.setSelectedId(MetamorphFilterType + 1, juce::sendNotificationSync);
    EXPECT_EQ(panel.typeCombo.getNumItems(), 3);
    writeList("BalvaneBandPanel-morph-types");
}
