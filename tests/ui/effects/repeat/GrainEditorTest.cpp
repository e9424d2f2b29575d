/*
 * Checks the grain panel's layout, its mouse handling and its gate and dynamics buttons on a
 * GrainProcessor built directly. Mouse events go straight to the measure view and are read back
 * from the processor's parameters, while button clicks are posted and take effect once the message
 * loop has run. The gate test then renders audio to confirm that the flag reaches the sound.
 */
#include "support/EffectHarness.h"
#include "support/Meters.h"
#include "support/Signals.h"

#include "effects/stutter/GrainProcessor.h"
#include "ui/effects/repeat/GrainUI.h"
#include "ui/toolkit/ToolkitEvents.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Bounds = juce::Rectangle<int>;
using P = GrainProcessor;
} // namespace

TEST(GrainUI, HasTheStuttersShapeWithoutMetersAndAMomentaryMeasureView)
{
    GrainProcessor grain;
    std::unique_ptr<juce::Component> native(grain.createNativeUI());
    auto* ui = dynamic_cast<GrainUI*>(native.get());
    ASSERT_NE(ui, nullptr);
    ASSERT_EQ(ui->getBounds(), Bounds(0, 0, 700, 250));
    ui->resized();
    EXPECT_EQ(ui->getMeasureView().getBounds(), Bounds(4, 4, 692, 117));
    EXPECT_EQ(ui->getGateButton().getBounds(), Bounds(4, 129, 100, 25));
    EXPECT_EQ(ui->getDynamicsButton().getBounds(), Bounds(4, 159, 100, 25));
    // Both buttons exist on the panel but are given no room.
    EXPECT_TRUE(ui->getRiaaButton().getBounds().isEmpty());
    EXPECT_TRUE(ui->getAaButton().getBounds().isEmpty());
    ASSERT_EQ(ui->getNumSliders(), 8);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(ui->getSlider(P::grainLengthIndex + k).getBounds(), Bounds(150 + 80 * k, 129, 80, 80)) << k;
    // The image follows the view at any size.
    EXPECT_EQ(ui->getMeasureView().getImage().getBounds(), Bounds(0, 0, 1038, 87));
    // Far below the size at which the stutter's view stops resizing its image; here it still
    // follows, to 90 by 7.
    ui->getMeasureView().setSize(60, 10);
    EXPECT_EQ(ui->getMeasureView().getImage().getBounds(), Bounds(0, 0, 90, 7));

    // The caller owns the clone, which is bound to the same parameter objects as the panel it came
    // from.
    std::unique_ptr<GrainUI> twin(ui->clone());
    EXPECT_EQ(twin->getSlider(P::grainPositionIndex).getMidiParam(), grain.getMidiParam(P::grainPositionIndex));

    // A release switches the effect off, live or not.
    for (const bool live : { false, true })
    {
        grain.getLiveParam().setParamValue(live ? 1.0f : 0.0f);
        auto& view = ui->getMeasureView();
        view.setSize(400, 100);
        // x 100 of a 400 pixel view places the grain at 0.25.
        view.mouseDown(ToolkitEvents::at(view, { 100.0f, 50.0f }));
        EXPECT_EQ(grain.getMidiParam(P::enabledIndex)->getParamValue(), 1.0f) << live;
        EXPECT_FLOAT_EQ(grain.getMidiParam(P::grainPositionIndex)->getValue(), 0.25f) << live;
        view.mouseUp(ToolkitEvents::at(view, { 100.0f, 50.0f }));
        EXPECT_EQ(grain.getMidiParam(P::enabledIndex)->getParamValue(), 0.0f) << live;
    }
}

TEST(GrainUI, GateOnSilencesTheEffect)
{
    GrainProcessor grain;
    EffectHarness harness(grain);
    harness.prepare(44100.0, 512);
    GrainUI ui(&grain);
    juce::Random random(5);
    const auto noise = [&](juce::AudioBuffer<float>& b, int) { Signals::whiteNoise(b, random, 0.5f); };

    EXPECT_GT(Meters::meanPowerDb(harness.render(4096, noise)), -20.0) << "with the gate off the dry signal passes";
    // triggerClick posts the click instead of running it, so the flag changes only once the
    // message loop has been run.
    ui.getGateButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    ASSERT_TRUE(grain.gateEnabled.load());
    // This render is thrown away: it gives the gate time to close, so the next one can be held to
    // exact silence.
    harness.render(4096, noise);
    const auto gated = harness.render(4096, noise);
    EXPECT_EQ(Meters::energy(gated.data(), (int) gated.size()), 0.0);

    ui.getDynamicsButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_TRUE(grain.dynamicsEnabled.load());
}
