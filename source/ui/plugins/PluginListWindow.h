#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <juce_audio_processors/juce_audio_processors.h>

class MySharedData;

// "Available Plugins": JUCE's plug-in list component over the process's known list and formats, where
// the user scans for plug-ins and edits the list. It owns itself: closing deletes it, and so does JUCE's
// shutdown when it is still open, so a plug-in unloaded with the window showing leaves nothing behind.
// Message thread.
class PluginListWindow : public juce::DocumentWindow, private juce::DeletedAtShutdown
{
public:
    static inline const juce::String title { "Available Plugins" };
    // Written while scanning, so that a plug-in that crashed the scan is skipped the next time.
    static inline const juce::String crashFileName { "RecentlyCrashedPluginsList" };

    PluginListWindow();
    ~PluginListWindow() override;

    static juce::File getCrashFile();

    void closeButtonPressed() override;

private:
    juce::SharedResourcePointer<MySharedData> shared;

    JUCE_DECLARE_NON_COPYABLE(PluginListWindow)
};
