/*
 * Checks that the ADSR and sequencer sources each make an editor of their own type linked back to
 * them, and that the editors read a null source and still paint once the sources are gone.
 */
#include "ui/modulation/ADSRModUI.h"
#include "ui/modulation/SeqModUI.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
void paintInto(juce::Component& c)
{
    c.setSize(120, 60);
    juce::Image image(juce::Image::ARGB, 120, 60, true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
}
} // namespace

TEST(EnvelopeSequencerPanels, EachKindMakesItsOwnPanelWhichOutlivesItsSource)
{
    auto adsr = std::make_unique<ADSRMod>();
    std::unique_ptr<juce::Component> adsrPanel(adsr->getEditor());
    auto* asAdsr = dynamic_cast<ADSRModUI*>(adsrPanel.get());
    ASSERT_NE(asAdsr, nullptr);
    EXPECT_EQ(asAdsr->getSource(), adsr.get());
    paintInto(*adsrPanel);

    auto seq = std::make_unique<SeqMod>();
    seq->setAutomationData(0.5f, 1.0f);
    std::unique_ptr<juce::Component> seqPanel(seq->getEditor());
    auto* asSeq = dynamic_cast<SeqModUI*>(seqPanel.get());
    ASSERT_NE(asSeq, nullptr);
    EXPECT_EQ(asSeq->getSource(), seq.get());
    paintInto(*seqPanel);

    // The panels are owned separately, so the raw pointers to them stay valid after this.
    adsr.reset();
    seq.reset();
    EXPECT_EQ(asAdsr->getSource(), nullptr);
    EXPECT_EQ(asSeq->getSource(), nullptr);
    paintInto(*adsrPanel);
    paintInto(*seqPanel);
}
