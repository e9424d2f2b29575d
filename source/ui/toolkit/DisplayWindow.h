#pragma once

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// A transient message window: it floats in front of everything, centred on the screen, ignores the
// mouse and keyboard, then shrinks to half its size around its centre while fading out, and with
// deleteWhenDone set deletes itself. Windows still alive at shutdown are deleted then.
// Construct on the message thread, or while holding the message-manager lock.
class DisplayWindow : public juce::Component, private juce::Timer, private juce::DeletedAtShutdown
{
public:
    static constexpr int startDelayMs = 50;
    static constexpr int fadeDurationMs = 2000;
    static constexpr int height = 60;

    DisplayWindow(juce::String message, bool deleteWhenDone);
    ~DisplayWindow() override;

    static int widthFor(const juce::String& message) { return 15 * message.length() + 80; }

    const juce::String& getMessage() const noexcept { return message; }

    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override;
    void showAndStartFading();

    const juce::String message;
    const bool deleteWhenDone;
    bool fading = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DisplayWindow)
};
