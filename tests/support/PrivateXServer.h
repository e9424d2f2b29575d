#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A virtual X server of the test's own (Xvfb at 1600 x 1000), optionally with a window manager on it, for
// checks that must not disturb the shared server the other window tests use: a window manager reparents
// and frames every window it sees. The server chooses a free display number itself; both processes end
// with the object.
class PrivateXServer
{
public:
    // Starts the server, and then the window manager when one is named ("twm"). False, with a reason,
    // when either is missing or does not come up within its bound.
    bool start(const juce::String& windowManager = {});
    ~PrivateXServer();

    const juce::String& getProblem() const noexcept { return problem; }
    // ":N" once started.
    const juce::String& getDisplayName() const noexcept { return displayName; }

    // Starts a program with DISPLAY naming this server (the test process's own DISPLAY is kept).
    bool startProgram(juce::ChildProcess& process, const juce::StringArray& arguments) const;

    static bool isInstalled(const juce::String& program);

private:
    bool serverAnswers() const;

    std::unique_ptr<juce::ChildProcess> server, windowManager;
    juce::String displayName, problem;
};
