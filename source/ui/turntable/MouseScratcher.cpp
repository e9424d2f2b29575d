/*
 * Starting and stopping switch the deck's scratch mode, and dragging moves a target; the timer
 * sends the movement, at its own pace and not that of the mouse events.
 */
#include "ui/turntable/MouseScratcher.h"

#include "turntable/deck/Turntable.h"

#include <cmath>

MouseScratcher::MouseScratcher(Turntable* deck) : turntable(deck)
{
    mousePosition.reset(smoothingSteps);
    mousePosition.setCurrentAndTargetValue(0.0f);
    startTimer(tickMs);
}

MouseScratcher::~MouseScratcher() { stopTimer(); }

void MouseScratcher::startScratching(float position)
{
    // Current and target start equal, so the first tick does not send a leap from the last drag's
    // position.
    mousePosition.setCurrentAndTargetValue(std::isfinite(position) ? position : 0.0f);
    if (turntable != nullptr)
        turntable->setMouseScratching(true);
    isScratching = true;
}

void MouseScratcher::adjustMouseDistance(float position)
{
    // A position that is not a number would poison every later step.
    if (std::isfinite(position))
        mousePosition.setTargetValue(position);
}

void MouseScratcher::stopScratching()
{
    if (turntable != nullptr)
        turntable->setMouseScratching(false);
    isScratching = false;
}

void MouseScratcher::timerCallback()
{
    if (turntable == nullptr || ! isScratching)
        return;
    const float before = mousePosition.getCurrentValue();
    const float after = mousePosition.getNextValue();
    turntable->setMouseScratch((after - before) / (float) smoothingSteps);
}
