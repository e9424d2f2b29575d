#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "framework/fx/PluginScannerWorker.h"

namespace
{
juce::String commandLineOf(int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(argv[i]);
    return arguments.joinIntoString(" ");
}
} // namespace

// Tests run on the message thread, so they can pump it to deliver posts, change messages and timers.
// Started by a plug-in scanner test as its worker process, the binary runs only the worker until its
// coordinator goes.
int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (checkPluginScannerWorker(commandLineOf(argc, argv)))
    {
        juce::MessageManager::getInstance()->runDispatchLoop();
        releasePluginScannerWorker();
        return 0;
    }

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
