#include "turntable/VantorelProcessor.h"

// The entry point the plug-in wrappers call: the main processor, made the master of the process.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new VantorelProcessor();
    processor->setAsMasterProcessor(true);
    processor->initParams();
    return processor;
}
