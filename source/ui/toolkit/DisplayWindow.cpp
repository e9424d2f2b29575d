#include "ui/toolkit/DisplayWindow.h"

DisplayWindow::DisplayWindow(juce::String messageToShow, bool shouldDeleteWhenDone)
    : message(std::move(messageToShow)), deleteWhenDone(shouldDeleteWhenDone)
{
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
    setOpaque(false);
    setAlwaysOnTop(true);
    centreWithSize(widthFor(message), height);

    // The window goes on the desktop from the timer, so a caller on another thread that holds the
    // message-manager lock only builds it and never waits for the windowing system.
    startTimer(startDelayMs);
}

DisplayWindow::~DisplayWindow()
{
    stopTimer();
    juce::Desktop::getInstance().getAnimator().cancelAnimation(this, false);
}

void DisplayWindow::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced(1.0f);
    const auto& lf = getLookAndFeel();

    g.setColour(lf.findColour(juce::PopupMenu::backgroundColourId).withAlpha(0.92f));
    g.fillRoundedRectangle(area, 8.0f);
    g.setColour(lf.findColour(juce::PopupMenu::textColourId));
    g.drawRoundedRectangle(area, 8.0f, 1.0f);
    g.setFont(juce::Font((float) getHeight() * 0.4f, juce::Font::bold));
    g.drawFittedText(message, getLocalBounds().reduced(6), juce::Justification::centred, 1);
}

void DisplayWindow::showAndStartFading()
{
    addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                 | juce::ComponentPeer::windowIgnoresKeyPresses);
    setVisible(true);
    toFront(false);

    const auto target = getBounds().withSizeKeepingCentre(getWidth() / 2, getHeight() / 2);
    juce::Desktop::getInstance().getAnimator().animateComponent(this, target, 0.0f, fadeDurationMs, false, 1.0, 1.0);
    fading = true;
}

void DisplayWindow::timerCallback()
{
    if (! fading)
    {
        showAndStartFading();
        return;
    }

    if (juce::Desktop::getInstance().getAnimator().isAnimating(this))
        return;

    stopTimer();
    setVisible(false);

    if (deleteWhenDone)
        delete this;
}
