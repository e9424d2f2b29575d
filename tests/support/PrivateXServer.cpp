#include "support/PrivateXServer.h"

#include "support/XScreenDriver.h"

#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int startBoundMs = 15000;

// The display number a server started with "-displayfd 1" writes to its output once it is ready; empty
// when it ends, or writes nothing within the bound (its output's read then ends with the killed server).
juce::String readDisplayNumber(juce::ChildProcess& server, int boundMs)
{
    auto number = std::make_shared<juce::String>();
    auto done = std::make_shared<juce::WaitableEvent>();
    std::thread reader([&server, number, done] {
        juce::String text;
        char c = 0;
        while (server.readProcessOutput(&c, 1) == 1 && c != '\n')
            text += juce::String::charToString((juce::juce_wchar)(unsigned char) c);
        *number = text.trim().containsOnly("0123456789") ? text.trim() : juce::String();
        done->signal();
    });
    if (! done->wait(boundMs))
        server.kill();
    reader.join();
    return *number;
}

// DISPLAY for the children started inside the scope; the process's own comes back after.
struct ScopedDisplay
{
    explicit ScopedDisplay(const juce::String& name) : previous(std::getenv("DISPLAY"))
    {
        ::setenv("DISPLAY", name.toRawUTF8(), 1);
    }
    ~ScopedDisplay()
    {
        if (previous.isNotEmpty())
            ::setenv("DISPLAY", previous.toRawUTF8(), 1);
        else
            ::unsetenv("DISPLAY");
    }
    juce::String previous;
};
} // namespace

bool PrivateXServer::isInstalled(const juce::String& program)
{
    for (const auto* folder : { "/usr/bin/", "/usr/local/bin/", "/bin/" })
        if (juce::File(folder + program).existsAsFile())
            return true;
    return false;
}

bool PrivateXServer::serverAnswers() const
{
    XScreenDriver driver(displayName.toRawUTF8());
    return driver.isAvailable();
}

bool PrivateXServer::start(const juce::String& manager)
{
    if (! isInstalled("Xvfb"))
    {
        problem = "Xvfb is not installed: no X server of the test's own";
        return false;
    }
    if (manager.isNotEmpty() && ! isInstalled(manager))
    {
        problem = "the window manager " + manager + " is not installed";
        return false;
    }
    // The server picks a free display number itself (its lock files make the choice atomic between
    // servers starting side by side) and writes it once it accepts connections. It must not reset when
    // its last client leaves: the check that it answers would otherwise refuse the next connection.
    auto candidate = std::make_unique<juce::ChildProcess>();
    if (candidate->start(juce::StringArray { "Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "1600x1000x24",
                                             "-nolisten", "tcp" },
                         juce::ChildProcess::wantStdOut))
    {
        const auto number = readDisplayNumber(*candidate, startBoundMs);
        displayName = number.isNotEmpty() ? ":" + number : juce::String();
        if (number.isNotEmpty() && candidate->isRunning() && serverAnswers())
            server = std::move(candidate);
        else if (candidate->isRunning())
            candidate->kill();
    }
    if (server == nullptr)
    {
        displayName.clear();
        problem = "no X server of the test's own came up";
        return false;
    }
    if (manager.isEmpty())
        return true;

    windowManager = std::make_unique<juce::ChildProcess>();
    {
        const ScopedDisplay scoped(displayName);
        if (! windowManager->start(juce::StringArray { manager }, 0))
        {
            problem = "the window manager " + manager + " did not start";
            return false;
        }
    }
    return true;
}

bool PrivateXServer::startProgram(juce::ChildProcess& process, const juce::StringArray& arguments) const
{
    if (displayName.isEmpty())
        return false;
    const ScopedDisplay scoped(displayName);
    return process.start(arguments, 0);
}

PrivateXServer::~PrivateXServer()
{
    for (auto* child : { windowManager.get(), server.get() })
        if (child != nullptr && child->isRunning())
        {
            child->kill();
            child->waitForProcessToFinish(5000);
        }
}
