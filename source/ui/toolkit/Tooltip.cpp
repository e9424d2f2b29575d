/*
 * Shows a slider's name and value just below it, then shrinks and fades the box away. Every value
 * change restarts this from full size and opacity.
 */
#include "ui/toolkit/Tooltip.h"

Tooltip::Tooltip() { setInterceptsMouseClicks(false, false); }

Tooltip::~Tooltip() { juce::Desktop::getInstance().getAnimator().cancelAnimation(this, false); }

juce::String Tooltip::textFor(const juce::Slider& slider)
{
    return slider.getName() + ": " + juce::String(slider.getValue(), 2);
}

void Tooltip::sliderValueChanged(juce::Slider* slider)
{
    if (! enabled || slider == nullptr)
        return;

    text = textFor(*slider);
    const auto screen = slider->getScreenBounds();
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // A fade still running from the previous change would go on moving and dimming the box, so it
    // is stopped where it stands before the bounds are set.
    animator.cancelAnimation(this, false);
    setAlpha(1.0f);
    // "Gain: 0.50" has 10 characters, giving a width of 170: 15 pixels each, plus the 10 pixels
    // paint leaves free on either side.
    setBounds(screen.getX(), screen.getBottom() + 4, 15 * text.length() + 20, 50);
    setVisible(true);
    repaint();

    // Its place is in screen coordinates: it floats as a window of its own. Without a display there is
    // nothing to fade.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;
    if (! isOnDesktop())
        addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                     | juce::ComponentPeer::windowIgnoresKeyPresses);

    const auto b = getBounds();
    const juce::Rectangle<int> target(b.getX() + b.getWidth() / 4, b.getY() + b.getHeight() / 4, b.getWidth() / 2,
                                      b.getHeight() / 2);
    // The animator fades a snapshot and hides the component itself, so each change has to make it
    // visible again.
    animator.animateComponent(this, target, 0.0f, fadeDurationMs, true, 1.0, 1.0);
}

void Tooltip::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::darkblue);
    g.setColour(juce::Colours::gold);
    g.drawRect(getLocalBounds().reduced(2), 2);
    g.setFont(juce::Font(30.0f, juce::Font::bold));
    g.drawText(text, juce::Rectangle<int>(10, 2, getWidth() - 20, getHeight() - 4), juce::Justification::centred,
               false);
}
