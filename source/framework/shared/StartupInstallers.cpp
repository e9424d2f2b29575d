#include "framework/shared/StartupInstallers.h"

#include "framework/util/Folders.h"

namespace
{
const juce::StringArray& allowedTopFolders()
{
    static const juce::StringArray folders { "Presets", "Downloads", "SampleBanks" };
    return folders;
}

const juce::String& controlCharacters()
{
    static const juce::String characters = [] {
        juce::String s;
        for (juce::juce_wchar c = 1; c < 0x20; ++c)
            s += juce::String::charToString(c);
        return s;
    }();
    return characters;
}
} // namespace

namespace StartupInstallers
{
bool isAllowedEntry(const juce::String& entryName)
{
    const auto name = entryName.replaceCharacter('\\', '/');
    if (name.startsWithChar('/') || name.startsWithChar('~') || name.containsChar(':'))
        return false;

    auto components = juce::StringArray::fromTokens(name, "/", {});
    if (name.endsWithChar('/'))
        components.remove(components.size() - 1); // a folder entry's trailing separator
    if (components.size() < 2 || ! allowedTopFolders().contains(components[0]))
        return false;

    for (const auto& component : components)
        if (component.isEmpty() || component == "." || component == ".."
            || component.containsAnyOf(controlCharacters()))
            return false;
    return true;
}

int unpack(const juce::File& archive, const juce::File& makerFolder)
{
    juce::ZipFile zip(archive);
    int written = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry(i);
        if (entry == nullptr || entry->isSymbolicLink || ! isAllowedEntry(entry->filename))
            continue;
        // JUCE refuses entries outside the folder and paths through symbolic links on disk as well.
        if (zip.uncompressEntry(i, makerFolder, juce::ZipFile::OverwriteFiles::yes, juce::ZipFile::FollowSymlinks::no)
                .wasOk())
            ++written;
    }
    return written;
}

void run()
{
    const auto makerFolder = appDir();
    for (const auto& archive : makerFolder.findChildFiles(juce::File::findFiles, false, "*.zip"))
        if (archive.hasFileExtension(".zip") && archive.existsAsFile())
            unpack(archive, makerFolder);

    for (const auto& file : updateDir().findChildFiles(juce::File::findFiles, false))
        file.deleteFile();
}
} // namespace StartupInstallers
