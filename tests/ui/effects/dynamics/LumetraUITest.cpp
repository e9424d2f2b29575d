// The Lumetra panel: its two layouts, the morph box and bank switch, Auto Makeup, the separator's relayout
// and its paint at odd sizes.
#include "effects/dynamics/LumetraAP.h"
#include "support/MessagePump.h"
#include "ui/effects/dynamics/CurveGraph.h"
#include "ui/effects/dynamics/HistoryGraph.h"
#include "ui/effects/dynamics/LimiterControl.h"
#include "ui/effects/dynamics/LumetraControlContainer.h"
#include "ui/effects/dynamics/LumetraFFTBand.h"
#include "ui/effects/dynamics/LumetraMorphContainer.h"
#include "ui/effects/dynamics/LumetraUI.h"
#include "ui/meters/AudioLevelIndicator.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using ToolkitEvents::at;
using Rect = juce::Rectangle<int>;

// Builds the panel straight on an effect, without a bench or audio. The forced readiness is
// declared first, so it outlasts both the effect and the panel.
struct LumetraUIFixture : ::testing::Test
{
    void SetUp() override
    {
        lumetra = std::make_unique<LumetraAP>();
        // Keeps a test from leaving its settings behind for the next one.
        lumetra->setSavesSettingsOnDestruction(false);
        ui = std::make_unique<LumetraUI>(lumetra.get());
        ui->setVisible(true);
    }
    // The panel works on a raw pointer to the effect, so it goes first.
    void TearDown() override { ui.reset(); }

    // A click arrives as a posted message, as a user's would.
    void click(juce::Button& b)
    {
        b.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }

    RefreshReadiness::ScopedForce ready;
    std::unique_ptr<LumetraAP> lumetra;
    std::unique_ptr<LumetraUI> ui;
};
} // namespace

TEST_F(LumetraUIFixture, TheFullLayoutPlacesEveryViewAndThePanelIsAMiniview)
{
    // The right column starts at 640 and is stacked downwards: meters, Auto Makeup, mix, limiter.
    // Each takes its y from the bottom of the one above plus 4 pixels, and the limiter fills what
    // is left down to 450. The views to its left end at 636, 4 pixels short of the column.
    EXPECT_EQ(ui->getWidth(), 700);
    EXPECT_EQ(ui->getHeight(), 450);
    EXPECT_TRUE((bool) ui->getProperties()["miniview"]);
    EXPECT_EQ(ui->getBand().getBounds(), Rect(0, 0, 636, 30));
    EXPECT_EQ(ui->getHistory().getBounds(), Rect(0, 38, 636, 416));
    EXPECT_EQ(ui->getInMeter().getX(), 640);
    EXPECT_EQ(ui->getOutMeter().getX(), 670);
    EXPECT_EQ(ui->getCurve().getBounds(), Rect(20, 110, 424, 333));
    EXPECT_EQ(ui->getAuditionButton().getBounds(), Rect(660, 5, 20, 20));
    EXPECT_EQ(ui->getAutoMakeupButton().getBounds(), Rect(670, ui->getOutMeter().getBottom() + 4, 30, 15));
    const auto* mix = ui->getControl(LumetraAP::mixIndex);
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(mix->getBounds(), Rect(640, ui->getAutoMakeupButton().getBottom() + 4, 60, 50));
    EXPECT_EQ(ui->getLimiter().getBounds(), Rect(640, mix->getBottom() + 4, 60, 450 - mix->getBottom() - 4));
    EXPECT_EQ(ui->getMorphBox().getPosition(), juce::Point<int>(226, 371));
    EXPECT_EQ(ui->getControlsBox().getPosition(), juce::Point<int>(354, 371));
    EXPECT_FALSE(ui->getPeakButton().isVisible());
    EXPECT_FALSE(ui->getRmsButton().isVisible());
    // Every parameter has its control, so one added to the effect without a control in the panel
    // fails here.
    EXPECT_EQ(ui->getNumControls(), lumetra->getNumParams());
}

TEST_F(LumetraUIFixture, TheCompactLayoutSpreadsTheHistoryAndCurveOverThePanel)
{
    ui->setSize(600, 400);
    // The strip starts 17 pixels left of the panel and ends exactly at its right edge: -17 + 617 =
    // 600. The curve reaches the bottom: 70 + 330 = 400.
    EXPECT_EQ(ui->getHistory().getBounds(), Rect(-17, 0, 617, 400));
    EXPECT_EQ(ui->getCurve().getBounds(), Rect(0, 70, 600, 330));
    EXPECT_TRUE(ui->getCurve().isVisible());
    EXPECT_EQ(ui->getMorphBox().getPosition(), juce::Point<int>(226, 371));
    EXPECT_EQ(ui->getControlsBox().getPosition(), juce::Point<int>(354, 371));
    EXPECT_EQ(ui->getBand().getBounds(), Rect(0, 0, 636, 30)) << "the other children keep their bounds";

    ui->setSize(140, 90);
    // At 140 by 90 the layout is skipped, so the bounds from the 600 by 400 pass stay.
    EXPECT_EQ(ui->getHistory().getBounds(), Rect(-17, 0, 617, 400)) << "too small to lay out";
}

TEST_F(LumetraUIFixture, MorphOffDisablesTheBankButtonsAndTheNextRefreshPlaysBankA)
{
    auto& box = ui->getMorphBox();
    EXPECT_FALSE(box.getAButton().isEnabled());
    click(box.getEnabledButton());
    // The second argument is the value for a missing property. These checks pass the opposite of
    // what they expect, so a property that was never written fails them.
    EXPECT_TRUE((bool) lumetra->getPresetProperty("morphEnabled", false));
    EXPECT_TRUE(lumetra->getMidiParam(LumetraAP::morphIndex)->isEnabled());
    EXPECT_TRUE(box.getBButton().isEnabled());

    click(box.getBButton());
    EXPECT_TRUE((bool) lumetra->getPresetProperty("bankB", false));
    EXPECT_EQ(box.getSelectedBank(), 1);
    // The box shows the new bank at once, but the curve view follows through messages, so it is
    // waited for.
    ASSERT_TRUE(pumpMessagesUntil([&] { return ui->getCurve().getSelectedBank() == 1; }));

    click(box.getEnabledButton());
    EXPECT_FALSE(box.getAButton().isEnabled());
    EXPECT_FALSE(box.getBButton().isEnabled());
    EXPECT_FALSE(box.getMorphSlider().isEnabled());
    EXPECT_FALSE(lumetra->getMidiParam(LumetraAP::morphIndex)->isEnabled());
    EXPECT_TRUE((bool) lumetra->getPresetProperty("bankB", false)) << "until the next refresh";

    // Switching morph off leaves bank B stored; the refresh set off by this change message writes
    // the property back to A. The message is delivered later, hence the wait.
    lumetra->sendChangeMessage();
    ASSERT_TRUE(pumpMessagesUntil([&] { return ! (bool) lumetra->getPresetProperty("bankB", true); }));
    EXPECT_EQ(box.getSelectedBank(), 0);
    // With morph off the position has to be 0, which is bank A alone.
    EXPECT_EQ(lumetra->getMorphPosition(), 0.0f);
    ASSERT_TRUE(pumpMessagesUntil([&] { return ui->getCurve().getSelectedBank() == 0; }));

    // "A" again while it is on: "bankB" is written false once more and nothing changes.
    click(box.getAButton());
    EXPECT_FALSE((bool) lumetra->getPresetProperty("bankB", true));
    EXPECT_EQ(box.getSelectedBank(), 0);
}

TEST_F(LumetraUIFixture, AutoMakeupDisablesTheOutGainAndTheAuditionFollowsBandOnly)
{
    auto* outGain = ui->getOutMeter().getSlider();
    ASSERT_NE(outGain, nullptr);
    EXPECT_TRUE(outGain->isEnabled());
    lumetra->getMidiParam(LumetraAP::autoMakeupIndex)->setParamValue(1.0f);
    // The parameter was set behind the panel's back, so the panel is asked to read it again.
    ui->refreshUI();
    EXPECT_FALSE(outGain->isEnabled());
    // Pressing the buttons switches the modes off and on, and the controls follow at once.
    auto& makeup = ui->getAutoMakeupButton();
    // These handlers are called directly, so nothing is posted and no messages need to run before
    // the checks. Makeup was on, so this press turns it off and frees the output gain.
    makeup.mouseDown(at(makeup, { 5.0f, 5.0f }));
    makeup.mouseUp(at(makeup, { 5.0f, 5.0f }));
    EXPECT_EQ(lumetra->getMidiParam(LumetraAP::autoMakeupIndex)->getParamValue(), 0.0f);
    EXPECT_TRUE(outGain->isEnabled());
    auto& release = ui->getAutoReleaseButton();
    release.mouseDown(at(release, { 1.0f, 1.0f }));
    release.mouseUp(at(release, { 1.0f, 1.0f }));
    EXPECT_EQ(lumetra->getMidiParam(LumetraAP::autoReleaseIndex)->getParamValue(), 1.0f);
    // With the release automatic, the manual release control has no say and is disabled.
    EXPECT_FALSE(ui->getControl(LumetraAP::releaseIndex)->isEnabled());

    click(ui->getAuditionButton());
    EXPECT_TRUE(lumetra->bandOnly.load());
    click(ui->getAuditionButton());
    EXPECT_FALSE(lumetra->bandOnly.load());

    // The other direction: the flag is changed in the effect, and the button takes it over at the
    // next refresh.
    lumetra->bandOnly.store(true);
    ui->refreshUI();
    EXPECT_TRUE(ui->getAuditionButton().getToggleState());
}

TEST_F(LumetraUIFixture, DraggingTheSeparatorReLaysTheCurveOverTheNewLevelArea)
{
    auto& history = ui->getHistory();
    history.getInfoButton().setToggleState(true, juce::dontSendNotification);
    // The separator is stored as a fraction of the strip's height, so the place to grab it is that
    // fraction times the height.
    const juce::Point<float> grip(5.0f, history.getSeparator() * (float) history.getHeight());
    history.mouseDown(at(history, grip));
    history.mouseDrag(at(history, { 5.0f, 200.0f }, juce::ModifierKeys::leftButtonModifier, grip));
    history.mouseUp(at(history, { 5.0f, 200.0f }));
    // The strip is 416 pixels high, so letting go at y = 200 gives about 0.481.
    EXPECT_NEAR(history.getSeparator(), 200.0f / 416.0f, 1.0e-5f);
    const auto& curve = ui->getCurve();
    // 38 is the strip's own y in the panel. Position and height are cut to whole pixels, which is
    // why the rows compared below may differ by one.
    EXPECT_EQ(curve.getY(), 38 + (int) history.getLevelTop());
    EXPECT_EQ(curve.getHeight(), (int) history.getLevelSpan());
    // The 0 dB and -60 dB rows of both views coincide.
    EXPECT_NEAR((float) curve.getY() + curve.outputToY(-12.0f), 38.0f + history.levelToY(-12.0f), 1.0f);
}

TEST_F(LumetraUIFixture, ThePanelAndItsViewsPaintAtAnySize)
{
    // No area at all, too small to lay out, and a plain square, each first without new values and
    // then with them. Nothing is compared: the test passes if each paint comes back.
    for (int size : { 0, 29, 300 })
        for (bool withData : { false, true })
        {
            // Six queues feed the history, the curve and the level; forty values in each give the
            // views something to draw even at size 0.
            if (withData)
                for (auto* queue :
                     { lumetra->historyInQueue.get(), lumetra->historyOutQueue.get(), lumetra->historyGainQueue.get(),
                       lumetra->curveInQueue.get(), lumetra->curveOutQueue.get(), lumetra->levelDbQueue.get() })
                    for (int i = 0; i < 40; ++i)
                    {
                        const float v = 0.05f;
                        queue->writeTo(&v, 1);
                    }
            ui->setSize(size, size);
            // The band is sized by hand because a small panel does not lay out its children and
            // would leave it at its old bounds.
            for (juce::Component* c : std::initializer_list<juce::Component*> { &ui->getBand() })
                c->setSize(size, size);
            // JUCE needs at least one pixel for a valid image, while the panel really is 0 by 0 in
            // the first case.
            juce::Image image(juce::Image::ARGB, juce::jmax(1, size), juce::jmax(1, size), true);
            juce::Graphics g(image);
            ui->paintEntireComponent(g, true);
            ui->getBand().paintEntireComponent(g, true);
        }
}
