#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "framework/fx/PluginScannerWorker.h"
#include "support/SkipLog.h"
#include "support/ThreadsAfterShutdown.h"
#include "ui/toolkit/ViewHooks.h"

#include <cstdio>
#include <cstdlib>

namespace
{
juce::String commandLineOf(int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(argv[i]);
    return arguments.joinIntoString(" ");
}

int runWithJuce(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (checkPluginScannerWorker(commandLineOf(argc, argv)))
    {
        juce::MessageManager::getInstance()->runDispatchLoop();
        releasePluginScannerWorker();
        return 0;
    }

    // The views the engine reaches through hooks, as the plug-in's entry point installs them; tests that
    // capture message windows set their sink over the window opener.
    ViewHooks::install();
    ::testing::InitGoogleTest(&argc, argv);
    auto* skipLog = new SkipLog();
    ::testing::UnitTest::GetInstance()->listeners().Append(skipLog); // the listeners own it
    const auto testsResult = RUN_ALL_TESTS();
    return skipLog->exitCode(testsResult);
}
} // namespace

// Tests run on the message thread, so they can pump it to deliver posts, change messages and timers.
// Started by a plug-in scanner test as its worker process, the binary runs only the worker until its
// coordinator goes.
int main(int argc, char** argv)
{
    const auto result = runWithJuce(argc, argv);

    // JUCE has shut down: asked for by a test of the process's exit, tell how many threads still run.
    if (std::getenv(ThreadsAfterShutdown::requestVariable) != nullptr)
        std::printf("%s%d\n", ThreadsAfterShutdown::reportPrefix, ThreadsAfterShutdown::countOwnThreads());
    return result;
}
