/*
 * Assembles the loop controls for either owner, a deck or a sample player. Each constructor makes
 * its own speed slider first and then calls build, which creates the remaining controls on the
 * given parameters, adds them as children and sets the size last. That size change runs resized,
 * which tests only the phase monitor for null and dereferences the other controls directly, so
 * they must all exist by then.
 */
#include "ui/turntable/LoopRoller.h"

#include "ui/toolkit/KnobNames.h"

#include "sampler/player/SamplePlayer.h"
#include "turntable/deck/Turntable.h"
#include "ui/turntable/PlaySpeedControl.h"

namespace
{
MidiParam* paramOf(InternalPlugin* owner, int index) { return owner != nullptr ? owner->getMidiParam(index) : nullptr; }
} // namespace

LoopRoller::LoopRoller(Turntable* deck) : turntable(deck)
{
    auto speed = std::make_unique<PlaySpeedControl>(deck);
    speed->style = QV_Slider::linearVerticalStyle;
    speed->startTimer(PlaySpeedControl::repaintIntervalMs);
    speedSlider = std::move(speed);
    build({ paramOf(deck, Turntable::sliceLengthParam), paramOf(deck, Turntable::sliceTriggerParam),
            paramOf(deck, Turntable::frictionParam) });
    setComponentID("LoopRoller");
}

LoopRoller::LoopRoller(SamplePlayer* player) : samplePlayer(player)
{
    speedSlider = std::make_unique<QV_Slider>(paramOf(player, SamplePlayer::speedParam));
    // Speed and corner sliders share one parameter here; on a deck the corner slider takes
    // friction instead.
    build({ paramOf(player, SamplePlayer::sliceLengthParam), paramOf(player, SamplePlayer::sliceTriggerParam),
            paramOf(player, SamplePlayer::speedParam) });
    setComponentID("LoopRoll" + juce::String(player != nullptr ? player->getIndex() : 0));
}

LoopRoller::~LoopRoller() = default;

void LoopRoller::build(const Params& params)
{
    cornerSlider = std::make_unique<QV_Slider>(params.corner);
    lengthSlider = std::make_unique<QV_Slider>(params.length);
    rollButton = std::make_unique<QV_Button>(params.trigger);

    setName("Loop Roll");
    setRepaintsOnMouseActivity(true);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    setFocusContainerType(FocusContainerType::none);
    setWantsKeyboardFocus(false);
    // The panel itself takes no clicks, but its children do.
    setInterceptsMouseClicks(false, true);

    // With neither owner the monitor is still built, on a null deck; only a panel with a player
    // goes without one.
    if (turntable != nullptr || samplePlayer == nullptr)
    {
        phaseMonitor = std::make_unique<PhaseMonitor>(turntable);
        addAndMakeVisible(*phaseMonitor);
    }
    addAndMakeVisible(*speedSlider);
    KnobNames::rename(*speedSlider, "Speed");
    addAndMakeVisible(*cornerSlider);
    trackLoopControl = std::make_unique<TrackLoopControl>(params.length, params.trigger);
    addAndMakeVisible(*trackLoopControl);
    addAndMakeVisible(*lengthSlider);
    KnobNames::rename(*lengthSlider, "length");
    addAndMakeVisible(*rollButton);
    setSize(350, 200);
}

void LoopRoller::resized()
{
    const int w = getWidth(), h = getHeight();
    int top = 0;
    if (phaseMonitor != nullptr)
    {
        phaseMonitor->setBounds(0, 0, w - 45, 14);
        top = phaseMonitor->getHeight() + 2;
    }
    // At 350 by 200 with a monitor, the cells run from 16 down to 171, just above the length
    // slider at 173.
    trackLoopControl->setBounds(0, top, w - 45, h - 45);
    lengthSlider->setBounds(0, h - 27, w / 4, 25);
    rollButton->setBounds(lengthSlider->getRight() + 2, h - 27, 25, 25);
    speedSlider->setBounds(w - 40, 0, 40, h);
    speedSlider->refreshLabel();
    cornerSlider->setBounds(speedSlider->getX() - 65, h - 25, 60, 20);
    cornerSlider->refreshLabel();
    cornerSlider->toFront(false);
}
