#pragma once

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// A test aid that lets a test see inside a window whose toolkit lives in another binary (the stand-alone
// program, the VST3 bundle in a host). Inert unless the environment variable VANTOREL_UI_REPORT names a
// folder when a window is watched: then, 1 s after the window is first ready to refresh and 1 s after each
// later change of its layout (a bound, a visibility or the window's place on screen), it writes
// "<name>.png", a snapshot, and "<name>.txt", one line per component of its tree. Message thread.
class UiReport : private juce::ComponentListener, private juce::Timer, private juce::DeletedAtShutdown
{
public:
    static constexpr const char* folderVariable = "VANTOREL_UI_REPORT";
    static constexpr int settleMs = 1000;
    static constexpr int pollMs = 100;

    // Watches the component until it is deleted; nothing when the variable is not set, or when the
    // component is already watched under that name.
    static void watch(juce::Component& window, const juce::String& name);

    ~UiReport() override;

    // The lines a report writes for a component's tree, now: for checks inside the process.
    static juce::String describeTree(const juce::Component& root);

private:
    UiReport(juce::Component& window, const juce::File& folder, const juce::String& name);

    void timerCallback() override;
    void componentBeingDeleted(juce::Component& component) override;

    juce::uint64 layoutSignature() const;
    void write();

    juce::Component* window;
    const juce::File folder;
    const juce::String name, fileName;
    juce::uint64 lastSignature = 0;
    double dueAtMs = -1.0;
    bool ready = false;
    int reportsWritten = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UiReport)
};
