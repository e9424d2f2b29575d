/*
 * Shows a message box that is driven by its own timer. The constructor sizes the box and starts
 * ticking; the first tick puts it on the desktop and starts the animation. Later ticks count up
 * until the animation has ended, and then the object deletes itself. The animator handles size and
 * opacity, while the tick count drives the colours in paint.
 */
#include "ui/toolkit/DisplayWindow.h"

DisplayWindow::DisplayWindow(juce::String messageToShow, bool) : message(std::move(messageToShow))
{
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
    setOpaque(false);
    toFront(false);
    setAlwaysOnTop(true);

    // Ten characters give 15 * 10 + 80 = 230 pixels. Without a display there is no screen area to
    // centre in, so only the size is set.
    const auto w = widthFor(message);
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        centreWithSize(w, height);
    else
        setSize(w, height);
    setVisible(true);

    // The box goes onto the desktop from the timer, so a caller on another thread that holds the
    // message-manager lock only builds it and never waits for the windowing system.
    startTimer(tickIntervalMs);
}

DisplayWindow::~DisplayWindow()
{
    stopTimer();
    animator.cancelAnimation(this, false);
}

void DisplayWindow::timerCallback()
{
    if (! isOnDesktop())
    {
        // Nowhere to show it: the message is dropped rather than left waiting.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            delete this;
            return;
        }

        addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
        const auto b = getBounds();
        // Moving in by a quarter keeps the centre: a 230 x 60 box shifts by (57, 15) and shrinks
        // to 115 x 30.
        const juce::Rectangle<int> target(b.getX() + b.getWidth() / 4, b.getY() + b.getHeight() / 4, b.getWidth() / 2,
                                          b.getHeight() / 2);
        animator.animateComponent(this, target, 0.0f, fadeDurationMs, false, 0.1, 1.0);
        return;
    }

    ticks += 1.0f;
    // The deletion must stay the last statement, since no member may be touched after it.
    if (! animator.isAnimating(this))
        delete this;
}

void DisplayWindow::paint(juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // The factor falls from 1 to 0 over 15 ticks, nominally 750 ms, taking the fill to black and
    // the hue rotation to zero; jmax holds it there for the rest of the fade.
    const auto k = juce::jmax(0.0f, 1.0f - ticks / darkeningTicks);
    const auto r = 0.2f * k;
    const auto raised = findColour(StyleSheet::raisedColorId, true).withRotatedHue(r);
    const juce::Point<float> centre((float) (w / 3), (float) (h / 3)), edge((float) w, (float) h);

    g.setGradientFill(juce::ColourGradient(raised.withMultipliedBrightness(0.8f * k), centre,
                                           raised.withMultipliedBrightness(0.5f * k), edge, true));
    g.fillAll();

    const auto outline = findColour(StyleSheet::outlineColorId, true).withRotatedHue(r);
    g.setGradientFill(juce::ColourGradient(outline, centre, outline.withMultipliedBrightness(1.6f), edge, true));
    g.drawRect(getLocalBounds(), 1);

    g.setColour(findColour(StyleSheet::textColorId, true).withRotatedHue(r));
    g.setFont(juce::Font(0.5f * (float) h, juce::Font::bold));
    g.drawFittedText(message, getLocalBounds(), juce::Justification::centred, 1, 0.1f);
}
