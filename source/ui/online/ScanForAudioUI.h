#pragma once

#include "online/LibraryManager.h"

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// The content of "Scan for Audio": the library's folder list, edited freely and handed to the library
// on "Scan", which rescans exactly those folders. While the library's scanner runs, a "scanning" cover
// lies over the panel; a 100 ms timer started by "Scan" repaints until the scan has ended.
class ScanForAudioUI : public juce::Component, public juce::Button::Listener, public juce::Timer
{
public:
    explicit ScanForAudioUI(LibraryManager* library);
    ~ScanForAudioUI() override;

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;
    void timerCallback() override;

    juce::FileSearchPathListComponent& getFolderList() noexcept { return folderList; }
    juce::TextButton& getScanButton() noexcept { return scanButton; }

private:
    juce::WeakReference<LibraryManager> library; // the panel may outlive the library: it then does nothing
    juce::FileSearchPathListComponent folderList;
    juce::TextButton scanButton { "Scan" };

    JUCE_DECLARE_NON_COPYABLE(ScanForAudioUI)
};
