/*
 * Builds the whole plug-in processor, puts panels on its first deck and first sampler, and writes
 * each one out as a picture. The only check made is that the picture file exists; how it looks is
 * left to the viewer. The deck and sampler pointers come from the processor, which is declared
 * first and so outlives the panels using them.
 */
#include "sampler/player/SamplePlayer.h"
#include "support/ReviewImages.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/deck/TurntableManager.h"
#include "ui/sampler/SyncControl.h"
#include "ui/sampler/ttControlRowUI.h"
#include "ui/toolkit/ToolkitEvents.h"
#include "ui/turntable/CrossfaderCurveGraph.h"
#include "ui/turntable/LoopRoller.h"
#include "ui/turntable/tt_ScratchControl.h"
#include "ui/turntable/tt_Slicer.h"

#include <gtest/gtest.h>

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
void write(juce::Component& c, const juce::String& name)
{
    EXPECT_TRUE(ReviewImages::writeComponent(c, name).existsAsFile()) << name;
}
} // namespace

// Pictures for a person to look at: the six panels at their default sizes on the plug-in's deck and sampler 0,
// the loop roller while a cell is held, and the crossfader's curves with the fader plain and inverted.
TEST(PanelsReview, DeckAndSamplerPanels)
{
    // The factory returns a raw pointer, so ownership is taken at once. The reference cast below
    // throws if the processor is of another type.
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto& main = dynamic_cast<VantorelProcessor&>(*processor);
    auto& manager = main.getTurntableManager();
    auto* deck = manager.getTurntable(0);
    auto* player = main.getSampler(0);
    deck->setMeasurePhase(0.3f);

    tt_ScratchControl scratch(deck);
    write(scratch, "panel-scratching");
    tt_Slicer slicer(deck);
    write(slicer, "panel-slicer");
    SyncControl sync(player);
    write(sync, "panel-tempo-and-key");
    ttControlRowUI link(player);
    write(link, "panel-deck-link");
    LoopRoller onPlayer(player);
    write(onPlayer, "panel-loop-roll-sampler");

    LoopRoller roller(deck);
    write(roller, "panel-loop-roll");
    auto& cells = roller.getTrackLoopControl();
    // The cell has to be held while the picture is written, so the release comes after it.
    cells.mouseDown(ToolkitEvents::at(cells, { 126.0f, 70.0f }));
    write(roller, "panel-loop-roll-held");
    cells.mouseUp(ToolkitEvents::at(cells, { 126.0f, 70.0f }));

    CrossfaderCurveGraph graph(&manager);
    graph.setSize(145, 40);
    manager.getCrossfade().setParamValue(0.3f);
    write(graph, "crossfader-curve");
    manager.getCrossfade().setInverted(true);
    write(graph, "crossfader-curve-inverted");
    // Puts the shared crossfade setting back to plain once the inverted curve is written.
    manager.getCrossfade().setInverted(false);
}
