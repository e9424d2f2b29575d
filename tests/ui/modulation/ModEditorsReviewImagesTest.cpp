// Pictures of the three editors for a person to look at; nothing is compared.
#include "support/ReviewImages.h"
#include "ui/modulation/ADSRModUI.h"
#include "ui/modulation/EnvFollModUI.h"
#include "ui/modulation/ModEditorFixture.h"
#include "ui/modulation/SeqModUI.h"

#include <cmath>

using ModEditorsReviewImages = ModEditorFixture;

// Each block makes a source, opens its editor, runs the source until there is something to see and
// writes a snapshot. The checks cover just the steps on the way and that the image files exist.
// The source pointers are local to their blocks, while the fixture keeps the last editor until the
// next open() replaces it.
TEST_F(ModEditorsReviewImages, HoveredSequenceTriggerMeterAndFollowerHistory)
{
    if (! PeerMouse::hasDisplay())
        GTEST_SKIP() << "no display";
    // The sample counts below assume this rate: 11025 samples are 250 ms and 1102 are about 25 ms.
    shared->setInternalSampleRate(44100.0f);

    {
        AutoMod::Ptr source(new SeqMod());
        auto* ui = open<SeqModUI>(*source);
        ASSERT_NE(ui, nullptr);
        auto& seq = *ui->getSource();
        // Writes at the middle of each sixteenth, away from the boundaries: k = 0 gives 0.03125
        // and k = 15 gives 0.96875.
        for (int k = 0; k < 16; ++k)
            seq.setAutomationData((static_cast<float>(k) + 0.5f) / 16.0f, std::sin(static_cast<float>(k) * 0.7f));
        AutoMod::ModState::Ptr state(new AutoMod::ModState());
        state->numSamples = 30000;
        seq.processAutomation(state);
        // The panel needs a window before the pointer move below, which carries no button and so
        // hovers without drawing.
        ASSERT_TRUE(showOnDesktop());
        PeerMouse::send(ui->getGraph(), { 80, 50 }, {});
        EXPECT_TRUE(ReviewImages::write(snapshot(*ui), "mod-editor-sequence-hovered").existsAsFile());
        host.removeFromDesktop();
    }
    {
        AutoMod::Ptr source(new ADSRMod());
        auto* ui = open<ADSRModUI>(*source);
        ASSERT_NE(ui, nullptr);
        auto& adsr = *ui->getSource();
        // -12 dB is a gain of about 0.25, so the input level of 0.1 set below stays under the
        // trigger level.
        adsr.setTriggerLevel(std::pow(10.0f, -12.0f / 20.0f));
        AutoMod::ModState::Ptr state(new AutoMod::ModState());
        state->numSamples = 256;
        state->inputLevel = 0.1f; // -20 dB
        adsr.processAutomation(state);
        EXPECT_TRUE(ReviewImages::write(snapshot(*ui), "mod-editor-adsr-trigger").existsAsFile());
    }
    {
        AutoMod::Ptr source(new EnvFollMod());
        auto* ui = open<EnvFollModUI>(*source);
        ASSERT_NE(ui, nullptr);
        auto& env = *ui->getSource();
        env.getAttackParam().setParamValue(5.0f);
        env.getReleaseParam().setParamValue(150.0f);
        AutoMod::ModState::Ptr state(new AutoMod::ModState());
        state->numSamples = 1102; // one paint every 25 ms, as the vertical blank allows
        state->inputSamples.resize(state->numSamples);
        snapshot(*ui);
        // 80 blocks of 1102 samples make about 2 s, or four on/off cycles. The sample counter runs
        // on across blocks, so the sine's phase does not restart with each one.
        for (int block = 0, sample = 0; block < 80; ++block)
        {
            // A 220 Hz sine, on for 250 ms and off for 250 ms.
            for (int i = 0; i < state->numSamples; ++i, ++sample)
            {
                const bool on = (sample / 11025) % 2 == 0;
                state->inputSamples.set(i, on ? 0.7f
                                                    * std::sin(2.0f * juce::MathConstants<float>::pi * 220.0f
                                                               * static_cast<float>(sample) / 44100.0f)
                                              : 0.0f);
            }
            env.processAutomation(state);
            // The pixels are thrown away; what counts is one paint of the history graph after each
            // block.
            juce::Image scratch(juce::Image::ARGB, 1, 1, true);
            juce::Graphics g(scratch);
            ui->getHistGraph().paint(g);
        }
        EXPECT_TRUE(ReviewImages::write(snapshot(*ui), "mod-editor-follower-history").existsAsFile());
    }
}
