#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_graphics/juce_graphics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The X server's own account of what is drawn on the screen: through the DAMAGE extension on the root
// window it reports every rectangle that any client paints, in this process or another, so a test can tell
// whether a window repainted without reaching into the program that owns it. A connection of its own to
// $DISPLAY; libX11 and libXdamage are loaded at run time, so the tests link neither. Positions are the
// server's pixels.
class XDamageCounter
{
public:
    XDamageCounter();
    ~XDamageCounter();

    // False without a display, without either library or without the DAMAGE extension; then every count
    // is 0.
    bool isAvailable() const noexcept { return display != nullptr && damage != 0; }
    const juce::String& getProblem() const noexcept { return problem; }

    // Forgets what was reported so far.
    void reset();
    // The reports since the last reset or count whose rectangle meets the area, and the area they covered
    // together (their bounding box), then forgets them.
    struct Count
    {
        int reports = 0;
        juce::Rectangle<int> bounds;
    };
    Count countIn(juce::Rectangle<int> area);

private:
    void* display = nullptr;
    unsigned long damage = 0;
    int eventBase = 0;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE(XDamageCounter)
};
