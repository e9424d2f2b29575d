/*
 * Builds preset paths, walks preset folders and replaces preset files whole. A lookup goes from
 * fileNameFor() to findNamed(), which collects its matches through forEachPresetFile(), and
 * newest() can then choose among several copies. Nothing is cached: a walk reads the disk anew.
 */
#include "framework/state/PresetFiles.h"

#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"

namespace PresetFiles
{
juce::File pluginFolder(const juce::File& presetsRoot, const juce::String& pluginName)
{
    return presetsRoot.getChildFile(toPathComponentName(pluginName));
}

juce::String fileNameFor(const juce::String& presetName)
{
    // A blank name must give an empty string here, not ".fx": findNamed() takes empty as no match.
    const auto proper = toProperName(presetName).trim();
    return proper.isEmpty() ? juce::String() : toPathComponentName(proper) + ".fx";
}

void forEachPresetFile(const juce::File& folder, const std::function<bool(const juce::File&)>& f,
                       const std::function<bool()>& stop)
{
    if (! folder.isDirectory())
        return;
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
    {
        // Asked before every entry, whatever its extension, so a stop is noticed even among files
        // that are not presets.
        if (stop && stop())
            return;
        const auto file = entry.getFile();
        if (file.hasFileExtension(".fx") && ! f(file))
            return;
    }
}

juce::Array<juce::File> findNamed(const juce::File& folder, const juce::String& fileName)
{
    juce::Array<juce::File> found;
    if (fileName.isEmpty())
        return found;
    forEachPresetFile(folder, [&](const juce::File& file) {
        if (file.getFileName().equalsIgnoreCase(fileName))
            found.add(file);
        // Going on after a match finds files of the same name in other packs too.
        return true;
    });
    return found;
}

juce::File newest(const juce::Array<juce::File>& files)
{
    juce::File best;
    for (const auto& f : files)
        if (best == juce::File() || f.getLastModificationTime() > best.getLastModificationTime())
            best = f;
    return best;
}

bool isInUserPresets(const juce::File& file) { return file.isAChildOf(presetDir()); }

void deleteUnusable(const juce::File& file)
{
    if (file.existsAsFile() && isInUserPresets(file))
        file.deleteFile();
}

bool writeReplacing(const juce::File& target, const juce::String& text)
{
    if (! target.getParentDirectory().createDirectory())
        return false;
    // The temporary file lies beside the target and is deleted when the write fails, so the target
    // keeps its old text until the new one is complete.
    juce::TemporaryFile temporary(target);
    return temporary.getFile().replaceWithText(text, false, false, "\n")
           && temporary.overwriteTargetFileWithTemporary();
}
} // namespace PresetFiles
