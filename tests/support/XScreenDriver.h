#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The X server as a person at the screen meets it: what the screen shows, read back from the root window,
// and pointer and key events made by the XTest extension, which the server delivers to whichever window is
// under the pointer or has the focus, in this process or another. A connection of its own to $DISPLAY;
// libX11 and libXtst are loaded at run time, so the tests link neither. Positions are the server's pixels.
// The events arrive in JUCE's own connection: pump the message loop after sending them.
class XScreenDriver
{
public:
    XScreenDriver();
    // A connection to another server than $DISPLAY's (":7"), such as one a test started for itself.
    explicit XScreenDriver(const char* displayName);
    ~XScreenDriver();

    // False without a display, without either library or without the XTest extension; then every call
    // below does nothing and fails.
    bool isAvailable() const noexcept { return display != nullptr && hasXTest; }
    // Why it is not available, for a test's skip message.
    const juce::String& getProblem() const noexcept { return problem; }

    juce::Rectangle<int> getScreenBounds() const;

    // The screen's pixels in an area, opaque; a null image when the area lies off the screen.
    juce::Image grab(juce::Rectangle<int> area) const;
    juce::Colour pixelAt(juce::Point<int> position) const;

    // The windows directly below the root, of every client of the server: a new menu or dialog adds one.
    int countTopLevelWindows() const;
    // True once the server holds a window directly below the root whose top-left corner stands there.
    bool hasTopLevelWindowAt(juce::Point<int> topLeft) const;
    // The first window of that title (a client's own, inside any frame a window manager put around it):
    // its area on the screen, inside its border; none when no window has it.
    std::optional<juce::Rectangle<int>> windowNamed(const juce::String& name) const;

    bool movePointer(juce::Point<int> position);
    // Buttons as X numbers them: 1 left, 2 middle, 3 right.
    bool pressButton(int button = 1);
    bool releaseButton(int button = 1);
    bool click(juce::Point<int> position, int button = 1);

    // Keys by their X key symbol name ("a", "space", "Return", "Control_L").
    bool pressKey(const char* keySymbolName);
    bool releaseKey(const char* keySymbolName);
    bool typeKey(const char* keySymbolName);

    // Waits until the server has handled every request sent so far.
    void sync();

private:
    // The windows directly below the root, bottom first.
    std::vector<unsigned long> topLevelWindows() const;
    bool key(const char* keySymbolName, bool down);

    void* display = nullptr;
    bool hasXTest = false;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE(XScreenDriver)
};
