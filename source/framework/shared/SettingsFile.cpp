#include "framework/shared/SettingsFile.h"

#include "framework/state/SafeValueTreeReader.h"
#include "framework/util/Folders.h"
#include "framework/util/SharedHelpers.h"

#include <cstring>

namespace
{
bool holds(const juce::File& file, const juce::MemoryOutputStream& bytes)
{
    if (! file.existsAsFile() || file.getSize() != static_cast<juce::int64>(bytes.getDataSize()))
        return false;
    juce::MemoryBlock stored;
    return file.loadFileAsData(stored) && stored.getSize() == bytes.getDataSize()
           && std::memcmp(stored.getData(), bytes.getData(), bytes.getDataSize()) == 0;
}
} // namespace

namespace SettingsFile
{
juce::File forProduct(const juce::String& productName)
{
    const auto component = toLegalPathComponent(productName);
    if (component.isEmpty())
        return {};
    return settingsDir().getChildFile(component + settingsExtension);
}

juce::ValueTree read(const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    juce::FileInputStream in(file);
    juce::ValueTree tree;
    if (in.openedOk())
        tree = SafeValueTreeReader::readFromStream(in);

    if (! tree.isValid() && file.getSize() > 0)
        file.copyFileTo(file.withFileExtension(file.getFileExtension() + unreadableSuffix));

    return tree;
}

bool write(const juce::ValueTree& tree, const juce::File& target)
{
    if (target == juce::File() || ! target.getParentDirectory().createDirectory().wasOk())
        return false;

    // The whole stream first: its size is then known, so a short write shows.
    juce::MemoryOutputStream data;
    tree.writeToStream(data);

    // A file that already holds these bytes stays as it is: a synced write costs a busy disk seconds, and
    // the shared data writes every file it read when it goes (a host's scan makes and drops it each time).
    if (holds(target, data))
        return true;

    const juce::TemporaryFile temporary(target);
    {
        juce::FileOutputStream out(temporary.getFile(), 16384);
        if (out.failedToOpen())
            return false;
        if (! out.write(data.getData(), data.getDataSize()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    if (temporary.getFile().getSize() != static_cast<juce::int64>(data.getDataSize()))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace SettingsFile
