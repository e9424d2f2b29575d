#pragma once

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// JUCE's stand-alone window, held in place while its editor resizes it. The window draws its own title
// bar, so JUCE takes it for undecorated and moves the X window to its own position with each resize; a
// window manager that frames it anyway places the frame there, and the window then stands a title bar's
// height lower after every resize (a toolbar action that grows the frame). The first move that a
// resize of ours brings about within a second is taken back once. Moves by the user stay where they go.
class StandaloneMainWindow : public juce::StandaloneFilterWindow
{
public:
    static constexpr int settleMs = 1000;
    static constexpr int largestFrameOffset = 64;

    using juce::StandaloneFilterWindow::StandaloneFilterWindow;

    void childBoundsChanged(juce::Component* child) override
    {
        const auto before = getPosition();
        const auto width = getWidth(), height = getHeight();
        juce::StandaloneFilterWindow::childBoundsChanged(child);
        if ((getWidth() == width && getHeight() == height) || ! isOnDesktop())
            return;
        heldAt = before;
        holdUntilMs = juce::Time::getMillisecondCounter() + (juce::uint32) settleMs;
    }

    void moved() override
    {
        juce::StandaloneFilterWindow::moved();
        if (holdUntilMs == 0 || juce::Time::getMillisecondCounter() > holdUntilMs)
        {
            holdUntilMs = 0;
            return;
        }
        const auto drift = getPosition() - heldAt;
        if (drift.isOrigin() || std::abs(drift.x) > largestFrameOffset || std::abs(drift.y) > largestFrameOffset)
            return;
        holdUntilMs = 0;
        // Where JUCE asks for a position the frame goes: asking that much higher puts the window back.
        setTopLeftPosition(heldAt - drift);
    }

private:
    juce::Point<int> heldAt;
    juce::uint32 holdUntilMs = 0;
};
