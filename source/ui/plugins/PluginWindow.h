#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The window showing one hosted plug-in's editor (or its parameter list). Windows are owned by a
// process-wide list in the order of opening; asking twice for the same plug-in raises the open one.
// Message thread.
class PluginWindow : public juce::DocumentWindow
{
public:
    PluginWindow(juce::Component* editor, juce::AudioProcessor* owner, bool parameterListEditor);
    ~PluginWindow() override;

    static PluginWindow* getWindowFor(juce::AudioProcessor* plugin, bool parameterListEditor);
    static void closeCurrentlyOpenWindowsFor(juce::AudioProcessor* plugin);
    static void closeAllCurrentlyOpenWindows();
    static int getNumOpenWindows();

    void closeButtonPressed() override;

private:
    juce::AudioProcessor* owner;
    bool isParameterList;

    JUCE_DECLARE_NON_COPYABLE(PluginWindow)
};
