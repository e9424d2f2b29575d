#include "framework/fx/CustomPluginScanner.h"

bool CustomPluginScanner::findPluginTypesFor(juce::AudioPluginFormat& format,
                                             juce::OwnedArray<juce::PluginDescription>& result,
                                             const juce::String& fileOrIdentifier)
{
    format.findAllTypesForFile(result, fileOrIdentifier);
    return true;
}
