#pragma once

#include <juce_core/juce_core.h>

// Content that arrives as installer archives (".zip" files dropped into the user's maker folder) is
// unpacked at every start; the archives stay. An archive comes from outside, so it is installed exactly as
// a downloaded one (ArchiveInstaller): only entries below "Presets/", "Downloads/" and "SampleBanks/" are
// written, so it can never replace the "user" file, "plugins.xml" or a settings file; and it goes in
// whole or not at all, refused for an entry that could leave its folder, a symbolic link, too many
// entries, too many bytes declared or an entry that inflates past its declared size. An archive that is
// refused is renamed aside (".zip.failed"), so that no later start tries it again.
namespace StartupInstallers
{
// What a refused archive's name gets appended: "Pack.zip" becomes "Pack.zip.failed".
inline constexpr const char* failedSuffix = ".failed";

// Unpacks every archive in appDir(), then deletes the files (never folders) directly in updateDir().
void run();

// Installs one archive into the folder; when that fails, the archive is renamed aside and the failure
// returned.
juce::Result unpack(const juce::File& archive, const juce::File& makerFolder);

// True for an entry name that may be written: relative, below one of the allowed folders, with no
// empty, "." or ".." component and no control character.
bool isAllowedEntry(const juce::String& entryName);
} // namespace StartupInstallers
