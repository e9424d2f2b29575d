/*
 * Paints a round button from the player's current state, which is read afresh on each paint.
 * Painting also drives the blink: firstColour starts the timer when it meets a blinking state,
 * each tick repaints, and the tick that finds the state over stops the timer. The phase comes from
 * the host's position if there is a play head, otherwise from a millisecond clock that all the
 * buttons share.
 */
#include "ui/sampler/LaunchButton.h"

#include "framework/shared/MySharedData.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

namespace
{
LaunchButton::Clock& blinkClock()
{
    static LaunchButton::Clock c = &juce::Time::getMillisecondCounter;
    return c;
}

// Null when the default look and feel is not a StyleSheet; the button is then painted without an
// icon.
StyleSheet* styleSheet() { return dynamic_cast<StyleSheet*>(&juce::LookAndFeel::getDefaultLookAndFeel()); }
} // namespace

LaunchButton::Clock LaunchButton::setClock(Clock c) noexcept
{
    auto previous = blinkClock();
    // Passing null restores JUCE's millisecond counter. The change reaches every button, since the
    // clock is a single static.
    blinkClock() = c != nullptr ? c : &juce::Time::getMillisecondCounter;
    return previous;
}

LaunchButton::LaunchButton(SamplePlayer* player)
    : QV_Button(player != nullptr ? player->getMidiParam(SamplePlayer::launchParam) : nullptr), sampler(player)
{}

// The order of the tests matters: idle comes before recording, and recording before the play mode.
// Stacking gives the record icon in loop mode, but the active loop icon with a dark red outline in
// other modes.
const juce::DrawablePath* LaunchButton::chooseIcon(bool& darkRedOutline) const
{
    darkRedOutline = false;
    auto* sheet = styleSheet();
    if (sheet == nullptr)
        return nullptr;
    auto* player = getSampler();
    if (player == nullptr)
        return &sheet->loopIcon;
    if (player->getPlayState() == SamplePlayer::Idle)
        return player->getArmToRecord() ? &sheet->recordIcon : &sheet->playOutlineIcon;
    if (player->isRecording())
        return &sheet->recordOnIcon;
    if (player->getPlayMode() == SamplePlayer::Loop)
    {
        if (player->isStacking())
            return &sheet->recordOnIcon;
        return player->isPlaying() ? &sheet->loopActiveIcon : &sheet->loopIcon;
    }
    if (player->isStacking())
    {
        darkRedOutline = true;
        return &sheet->loopActiveIcon;
    }
    if (! player->isPlaying())
        return &sheet->playIcon;
    return player->isTrack() ? &sheet->stopIcon : &sheet->playOnIcon;
}

// With a host, position 3.7 gives phase 3. Without one, 650 ms after the start gives 650 / 300 =
// 2. The unsigned subtraction stays right when the millisecond counter wraps round.
int LaunchButton::blinkPhase(SamplePlayer& player)
{
    if (auto* head = player.getPlayHead())
    {
        const auto position = head->getPosition();
        if (! position.hasValue() || ! position->getPpqPosition().hasValue())
            return -1;
        return (int) std::floor(*position->getPpqPosition());
    }
    return (int) ((blinkClock()() - blinkStart) / blinkPeriodMs);
}

juce::Colour LaunchButton::firstColour()
{
    auto* player = getSampler();
    const auto panel = findColour(StyleSheet::panelColorId);
    if (player == nullptr)
        return panel;
    if (! blinksIn(player->getPlayState()))
        return player->getStateColour();

    // The start time is taken only when the timer is not yet running. Resetting it on each paint
    // would hold the clock's phase at 0 and stop the blink.
    if (! isTimerRunning())
    {
        blinkStart = blinkClock()();
        startTimer(blinkTimerMs);
    }
    const auto phase = blinkPhase(*player);
    // Even phases show the plain panel colour, odd ones the lit colour. A negative phase, from a
    // missing position or a host position before zero, stays unlit.
    if (phase < 0 || phase % 2 == 0)
        return panel;
    return player->isRecording() || player->isStacking() ? juce::Colours::darkred.withAlpha(0.7f)
                                                         : juce::Colours::lightgreen.withAlpha(0.5f);
}

// The timer ends itself here once the state no longer blinks or the player is gone; the next paint
// in a blinking state starts it again.
void LaunchButton::timerCallback()
{
    auto* player = getSampler();
    if (player == nullptr || ! blinksIn(player->getPlayState()))
    {
        stopTimer();
        return;
    }
    repaint();
}

void LaunchButton::paint(juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto body = juce::Rectangle<float>(1.0f, 1.0f, w - 2.0f, h - 2.0f);
    auto first = firstColour();
    const auto second = findColour(StyleSheet::panelColorId).darker(0.4f);
    if (isMouseOverOrDragging())
        first = first.withMultipliedBrightness(1.2f);

    juce::Path shape;
    // A corner radius of half the width turns a square body into a circle.
    shape.addRoundedRectangle(body, w / 2.0f);
    g.setGradientFill(juce::ColourGradient(first, 0.0f, 0.0f, second, w, h, false));
    g.fillPath(shape);
    g.setGradientFill(juce::ColourGradient(first.darker(0.4f), 0.0f, 0.0f, second.darker(0.4f), w, h, false));
    g.strokePath(shape, juce::PathStrokeType(1.5f));

    bool darkRed = false;
    auto* icon = chooseIcon(darkRed);
    if (icon == nullptr)
        return;
    // The icon fills the middle three fifths: from 10 to 40 in a button 50 pixels wide.
    const auto area = juce::Rectangle<float>(w / 5.0f, h / 5.0f, 3.0f * w / 5.0f, 3.0f * h / 5.0f);
    if (darkRed)
    {
        // A copy, so that the style sheet's icon keeps its colours wherever else it is drawn.
        auto copy = icon->createCopy();
        if (auto* path = dynamic_cast<juce::DrawablePath*>(copy.get()))
            path->setStrokeFill(juce::Colours::darkred);
        copy->drawWithin(g, area, juce::RectanglePlacement::stretchToFit, 1.0f);
        return;
    }
    icon->drawWithin(g, area, juce::RectanglePlacement::stretchToFit, 1.0f);
}
