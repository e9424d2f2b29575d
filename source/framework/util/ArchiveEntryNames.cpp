/*
 * Judges entry names purely as text, without touching the disk. isUnsafe and isAllowed both split
 * with componentsOf, and isAllowed runs isUnsafe first, so its folder test never meets an empty or
 * dot component.
 */
#include "framework/util/ArchiveEntryNames.h"

namespace
{
const juce::StringArray& allowedTopFolders()
{
    static const juce::StringArray folders { "Presets", "Downloads", "SampleBanks" };
    return folders;
}

bool hasControlCharacter(const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return true;
    return false;
}
} // namespace

namespace ArchiveEntryNames
{
juce::StringArray componentsOf(const juce::String& entryName)
{
    const auto name = entryName.replaceCharacter('\\', '/');
    auto components = juce::StringArray::fromTokens(name, "/", {});
    // Only one empty token is dropped: "A/" becomes "A", while "A//" keeps an empty component and
    // isUnsafe refuses it.
    if (name.endsWithChar('/') && ! components.isEmpty())
        components.remove(components.size() - 1);
    return components;
}

bool isUnsafe(const juce::String& entryName)
{
    const auto name = entryName.replaceCharacter('\\', '/');
    if (name.isEmpty() || name.startsWithChar('/') || name.startsWithChar('~') || name.containsChar(':')
        || hasControlCharacter(name))
        return true;

    const auto components = componentsOf(name);
    if (components.isEmpty())
        return true;
    for (const auto& component : components)
        if (component.isEmpty() || component == "." || component == "..")
            return true;
    return false;
}

bool isAllowed(const juce::String& entryName)
{
    if (isUnsafe(entryName))
        return false;
    const auto components = componentsOf(entryName);
    // Two components are required, so "Presets" and "Presets/" are both refused. The comparison is
    // case-sensitive: "presets/A.fx" fails.
    return components.size() >= 2 && allowedTopFolders().contains(components[0]);
}
} // namespace ArchiveEntryNames
