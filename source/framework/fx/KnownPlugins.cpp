#include "framework/fx/KnownPlugins.h"

KnownPlugins::KnownPlugins()
{
   #if JUCE_PLUGINHOST_VST3
    formats.addFormat(new juce::VST3PluginFormat());
   #endif
}

std::unique_ptr<juce::AudioPluginInstance> KnownPlugins::createInstance(const juce::PluginDescription& d, double rate,
                                                                        int block, juce::String& error)
{
    return formats.createPluginInstance(d, rate, block, error);
}

std::unique_ptr<juce::PluginDescription> KnownPlugins::findType(const juce::String& identifier)
{
    juce::SharedResourcePointer<KnownPlugins> known;
    if (auto found = known->list.getTypeForIdentifierString(identifier))
        return found;
    if (! identifier.startsWith("custom-"))
        return {};
    const auto uid = identifier.fromLastOccurrenceOf("-", false, false).getHexValue32();
    for (const auto& d : known->list.getTypes())
        if (d.category == "Native" && d.uniqueId == uid)
            return std::make_unique<juce::PluginDescription>(d);
    return {};
}
