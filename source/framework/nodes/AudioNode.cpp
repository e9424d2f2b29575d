#include "framework/nodes/AudioNode.h"

void AudioNode::setPluginName(const juce::String& pluginName)
{
    pluginNodeName = pluginName.retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}
