// The ADSR editor's trigger meter: dragging its threshold, and the input bar and threshold line it draws.
#include "ui/modulation/ADSRModUI.h"
#include "ui/modulation/ModEditorFixture.h"

// Opens the editor on a source of its own and feeds that source input blocks by hand, so a test
// controls both the threshold and the level the meter shows.
class ADSRModUITest : public ModEditorFixture
{
protected:
    void SetUp() override
    {
        ui = open<ADSRModUI>(*source);
        // The accessors below dereference this pointer unchecked, so a failed open has to end the
        // test here.
        ASSERT_NE(ui, nullptr);
    }

    ADSRMod& adsr() { return *ui->getSource(); }
    ADSRModUI::TriggerLevel& meter() { return ui->getTriggerLevel(); }

    // One block with the given input level, as the owner's driver runs it.
    void feed(float inputLevel)
    {
        state->inputLevel = inputLevel;
        state->numSamples = 64;
        adsr().processAutomation(state);
    }

    // The meter as the editor shows it.
    juce::Image meterImage()
    {
        // The whole editor is painted first and that picture dropped; the one returned is of the
        // meter alone.
        snapshot(*ui);
        return snapshot(meter());
    }

    AutoMod::Ptr source { new ADSRMod() };
    AutoMod::ModState::Ptr state { new AutoMod::ModState() };
    ADSRModUI* ui = nullptr;
};

TEST_F(ADSRModUITest, DraggingTheMeterSweepsTheThresholdFromMinus60To0dB)
{
    if (! showOnDesktop())
        GTEST_SKIP() << "no display";
    const int w = meter().getWidth(), h = meter().getHeight();
    struct Case
    {
        const char* where;
        int y;
        float level;
    };
    // Both ends lie 30 pixels outside the meter, so the value must stop at its limits: 1.0 is 0 dB
    // and 0.001 is -60 dB. The bottom case runs last and leaves 0.001 for the final check.
    for (const auto& c : { Case { "top", -30, 1.0f }, Case { "bottom", h + 30, 0.001f } })
    {
        SCOPED_TRACE(c.where);
        PeerMouse::press(meter(), { w / 2, h / 2 });
        // An intermediate move halfway to the target: for a height of 160 and y = -30 it is 80 +
        // (-30 - 80) / 2 = 25.
        PeerMouse::dragTo(meter(), { w / 2, h / 2 + (c.y - h / 2) / 2 });
        PeerMouse::dragTo(meter(), { w / 2, c.y });
        PeerMouse::release(meter(), { w / 2, c.y });
        EXPECT_NEAR(adsr().getTriggerLevel(), c.level, 1e-5f);
        // The dragged threshold must also reach the saved scene, not just the live source.
        juce::ValueTree scene("MOD");
        adsr().saveScene(scene);
        EXPECT_NEAR(static_cast<float>(scene[ADSRMod::triggerLevelId]), c.level, 1e-5f);
    }

    // A value set from code is no drag: the threshold stays.
    meter().setValue(meter().getMaximum(), juce::sendNotificationSync);
    // The maximum would have moved the threshold away from the 0.001 left by the last drag.
    EXPECT_NEAR(adsr().getTriggerLevel(), 0.001f, 1e-5f);
}

TEST_F(ADSRModUITest, TheBarRisesToTheInputLevelAndSilenceLeavesItEmptyWithTheLineAtTheBottom)
{
    // The row numbers below rest on this height of 160.
    ASSERT_EQ(meter().getBounds(), juce::Rectangle<int>(2, 22, 12, 160));
    const int h = meter().getHeight();
    adsr().setTriggerLevel(1.0f); // the line at the top row, away from the bar's edge

    feed(0.0f);
    const auto silent = meterImage();
    feed(0.1f); // -20 dB: two thirds up
    const auto loud = meterImage();
    int top = -1;
    // The two pictures differ in input level alone, so the first differing row from the top is the
    // bar's upper edge. The top rows, where the line sits, are skipped; if nothing differs, top
    // stays -1 and the check fails.
    for (int y = 4; y < h && top < 0; ++y)
        if (silent.getPixelAt(0, y) != loud.getPixelAt(0, y))
            top = y;
    // -20 dB on a 60 dB scale is (-20 + 60) / 60 = 2/3, which leaves the upper third empty: row 53
    // of 160.
    EXPECT_NEAR(top, h / 3, 1);

    adsr().setTriggerLevel(0.0f);
    feed(0.0f);
    const auto empty = meterImage();
    const auto deep = meter().findColour(StyleSheet::deepBackgroundColorId, true);
    const auto text = meter().findColour(StyleSheet::textColorId, true);
    const auto near = [](juce::Colour a, juce::Colour b, int tolerance) {
        return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
               && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
    };
    // The last three rows are left out because the threshold line is drawn there.
    for (int y = 0; y < h - 3; ++y)
        ASSERT_TRUE(near(empty.getPixelAt(0, y), deep, 14)) << "row " << y;
    EXPECT_TRUE(near(empty.getPixelAt(6, h - 1), deep.overlaidWith(text), 20)) << "the line on the bottom rows";
    EXPECT_FALSE(near(empty.getPixelAt(6, h / 2), deep.overlaidWith(text), 20));
    // The result fits silence taken as -100 dB: (-100 + 60) / 60 = -40/60, below the bottom of the
    // scale. Not-a-number must land on the same value.
    EXPECT_EQ(ADSRModUI::TriggerLevel::proportionOf(0.0f), -40.0f / 60.0f);
    EXPECT_EQ(ADSRModUI::TriggerLevel::proportionOf(std::nanf("")), -40.0f / 60.0f);
}
