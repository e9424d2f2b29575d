#include "effects/dynamics/LumetraAP.h"

juce::Component* LumetraAP::createNativeUI() { return nullptr; }
juce::AudioProcessorEditor* LumetraAP::createEditor() { return InternalPlugin::createEditor(); }
