#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

// A transient message box: centred on the screen, in front of everything, ignoring the mouse and the
// keyboard; it shrinks to half its size about its centre, fades out and darkens over two seconds, then deletes
// itself (or is deleted at shutdown). It owns itself: create it with new and keep no pointer. Construct on the
// message thread, or while holding the message-manager lock.
class DisplayWindow : public ColorShiftingComponent, private juce::Timer, private juce::DeletedAtShutdown
{
public:
    static constexpr int tickIntervalMs = 50;
    static constexpr int fadeDurationMs = 2000;
    static constexpr int height = 60;
    // Ticks after which the box has darkened to black.
    static constexpr float darkeningTicks = 15.0f;

    // The flag is not used.
    DisplayWindow(juce::String message, bool unused);
    ~DisplayWindow() override;

    static int widthFor(const juce::String& message) { return 15 * message.length() + 80; }

    const juce::String& getMessage() const noexcept { return message; }
    float getTicks() const noexcept { return ticks; }
    bool isFading() { return animator.isAnimating(this); }

    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override;

    float ticks = 0.0f;
    const juce::String message;
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DisplayWindow)
};
