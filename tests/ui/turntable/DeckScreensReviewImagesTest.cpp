#include "support/FivePlayingSamplers.h"
#include "support/ReviewImages.h"
#include "support/ScriptedPlayHead.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/deck/TurntableManager.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/turntable/DeckControl.h"
#include "ui/turntable/TT_LinearWaveDisplay.h"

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

// Pictures for a person to look at: the deck view with five samplers playing at different levels, a slice
// held and the cue view open, the platter at two sizes and the deck's control panel.
TEST(DeckScreensReview, DeckViewPlatterAndDeckControl)
{
    const RefreshReadiness::ScopedForce ready;
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto& main = dynamic_cast<VantorelProcessor&>(*processor);
    auto* deck = main.getTurntableManager().getTurntable(0);
    ScriptedPlayHead head;
    head.timeInSamples = 30000;
    ASSERT_TRUE(FivePlayingSamplers::start(main, head, 44100.0, 512));
    deck->getSharedPlayHead().updateFromDAW(&head);
    deck->param(Turntable::sliceLengthParam).setParamValue(0.5f);
    deck->param(Turntable::sliceTriggerParam).setParamValue(1.0f);
    deck->setMeasurePhase(0.3f);

    TT_LinearWaveDisplay view(deck);
    view.setSize(1100, 185);
    view.getDeckViews().getButton(2)->onClick();
    write(view, "deck-view-five-samplers-slice-cues");

    for (int side : { 125, 300 })
    {
        TT_DiscUI disc(deck);
        disc.setSize(side, side);
        write(disc, "platter-" + juce::String(side));
    }
    DeckControl panel(deck);
    write(panel, "deck-control");
    deck->param(Turntable::sliceTriggerParam).setParamValue(0.0f);
    FivePlayingSamplers::finish(main);
}
