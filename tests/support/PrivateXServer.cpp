#include "support/PrivateXServer.h"

#include "support/XScreenDriver.h"

#include <cstdlib>
#include <unistd.h>

namespace
{
constexpr int attempts = 40;
constexpr int startBoundMs = 15000;

bool waitUntil(const std::function<bool()>& done, int maxMs)
{
    for (int waited = 0;; waited += 50)
    {
        if (done())
            return true;
        if (waited >= maxMs)
            return false;
        juce::Thread::sleep(50);
    }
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
    // Spread over a range by process, so that test processes side by side rarely meet; a number whose
    // server is taken makes Xvfb exit at once, and the next is tried.
    const int first = 400 + (int) (::getpid() % 400);
    for (int i = 0; i < attempts && server == nullptr; ++i)
    {
        const auto number = juce::String(first + i * 7);
        const auto name = ":" + number;
        // A number in use would answer before the new server gave up on it: taken numbers are passed over.
        displayName = name;
        if (juce::File("/tmp/.X" + number + "-lock").exists() || serverAnswers())
            continue;
        auto candidate = std::make_unique<juce::ChildProcess>();
        if (! candidate->start(juce::StringArray { "Xvfb", name, "-screen", "0", "1600x1000x24", "-nolisten", "tcp" },
                               0))
            continue;
        displayName = name;
        if (waitUntil([&] { return ! candidate->isRunning() || serverAnswers(); }, startBoundMs)
            && candidate->isRunning())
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
