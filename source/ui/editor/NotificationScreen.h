#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

class InternalPlugin;

// A veil over the whole toolbar frame while the plug-in is busy: loading a preset or state, downloading,
// saving, uploading, or showing a status message. It draws a small box with animated dots (and the status
// progress as a bar) and never takes a click. Once its plug-in is gone it stops drawing and changing.
// Message thread.
class NotificationScreen : public ColorShiftingComponent, private juce::Timer
{
public:
    static constexpr int checkPeriodMs = 100;

    explicit NotificationScreen(InternalPlugin* plugin);
    ~NotificationScreen() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    // Shows the veil while there is work, hidden otherwise, and steps the dots.
    void timerCallback() override;

    // The text the box shows now; empty when it draws nothing.
    juce::String getText() const;
    int getDotCount() const noexcept { return dotCount; }

private:
    void followParent();

    juce::WeakReference<InternalPlugin> plugin;
    int dotCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NotificationScreen)
};
