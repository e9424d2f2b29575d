#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Where a window manager that frames a top-level window (reparenting it into a window of its own, with a
// title bar) keeps it. Such a manager takes a position the window asks for as its frame's, not as the
// window's own: asking again for the place the window shows at would move it down by the frame's title
// bar at every resize. Message thread.
class WindowManagerFrame
{
public:
    // The position to ask for so that the window's content area, at its size, stays where it stands on
    // the screen now; none when the window system cannot tell (no peer, no X window).
    static std::optional<juce::Point<int>> positionKeepingPlace(const juce::Component& window);
};
