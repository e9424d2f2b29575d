#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

class LibraryManager;

// "Scan for Audio": a floating window, always on top, holding the library's folder list and its "Scan"
// button. It owns itself and its content: its close button deletes both, and so does JUCE's shutdown
// when it is still open. Closing it leaves a running scan running.
class ScanForAudioWindow : public juce::DocumentWindow, private juce::DeletedAtShutdown
{
public:
    // Gives libraries their "Scan for Audio" window: see LibraryViews.
    static void installMakers();

    static inline const juce::String title { "Scan for Audio" };

    explicit ScanForAudioWindow(LibraryManager* library);
    ~ScanForAudioWindow() override;

    void closeButtonPressed() override;
    // A 10-pixel margin around the content, inside the frame: the window is 20 pixels wider and taller
    // than the panel it holds.
    juce::BorderSize<int> getContentComponentBorder() override;

    JUCE_DECLARE_NON_COPYABLE(ScanForAudioWindow)
};
