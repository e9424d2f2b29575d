#pragma once

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The one rule every refresh routine of the toolkit asks before it does any work: the component sits on a
// native window, has a top-level component, the first vertical blank of the process has been seen, it is at
// least one pixel each way, and (for routines that wait out the start-up) the millisecond counter is past
// 500. Work done earlier would paint into nothing, or too early for the host's window to have settled.
// Message thread.
class RefreshReadiness
{
public:
    static constexpr juce::uint32 startupMs = 500;

    static bool isReady(const juce::Component& c, bool waitForStartup = false);

    // Headless tests have no native window and no vertical blank: forced on, the rule always holds.
    // Returns the previous setting.
    static bool setForcedReady(bool forced) noexcept;
    static bool isForcedReady() noexcept;

    // Forces the rule on for one scope.
    struct ScopedForce
    {
        ScopedForce() : previous(setForcedReady(true)) {}
        ~ScopedForce() { setForcedReady(previous); }
        const bool previous;
    };
};
