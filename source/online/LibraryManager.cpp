#include "online/LibraryManager.h"

juce::ValueTree LibraryManager::getPresetsListFor(const juce::String& plugin)
{
    const juce::ScopedLock sl(lock);
    const auto name = plugin.retainCharacters("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
    return presets.getOrCreateChildWithName(name.isNotEmpty() ? name : juce::String("invalid"), nullptr);
}
