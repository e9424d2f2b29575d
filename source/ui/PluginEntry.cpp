#include "turntable/HostedVantorelProcessor.h"
#include "ui/toolkit/ViewHooks.h"

// The entry point the plug-in wrappers call: the main processor, made the master of the process. It
// lives with the views because it joins them to the engine: their hooks are in place before the
// processor's shared data starts.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    ViewHooks::install();
    auto* processor = new HostedVantorelProcessor();
    processor->setAsMasterProcessor(true);
    processor->initParams();
    return processor;
}
