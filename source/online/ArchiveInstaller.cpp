#include "online/ArchiveInstaller.h"

#include "framework/util/ArchiveEntryNames.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
constexpr int copyBufferBytes = 65536;

struct StagedEntry
{
    juce::String name;
    juce::File staged, target;
};

juce::Result checkEntries(juce::ZipFile& zip)
{
    if (zip.getNumEntries() == 0)
        return juce::Result::fail("not an archive, or an empty one");
    if (zip.getNumEntries() > ArchiveInstaller::maxEntries)
        return juce::Result::fail("too many entries");

    juce::int64 declared = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry(i);
        if (entry == nullptr || entry->isSymbolicLink || ArchiveEntryNames::isUnsafe(entry->filename))
            return juce::Result::fail("an entry could leave the folder");
        declared += entry->uncompressedSize;
        if (entry->uncompressedSize < 0 || declared > ArchiveInstaller::maxDeclaredBytes)
            return juce::Result::fail("the entries declare too many bytes");
    }
    return juce::Result::ok();
}

// Inflates one entry into the file; fails when it gives more or fewer bytes than it declares.
bool inflateExactly(juce::ZipFile& zip, int index, const juce::File& file)
{
    const auto declared = zip.getEntry(index)->uncompressedSize;
    std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(index));
    juce::FileOutputStream out(file, copyBufferBytes);
    if (in == nullptr || out.failedToOpen())
        return false;

    juce::HeapBlock<char> buffer(copyBufferBytes);
    juce::int64 written = 0;
    for (;;)
    {
        // One byte more than is left shows an entry that inflates past its size, without writing it.
        const auto wanted = static_cast<int>(std::min<juce::int64>(copyBufferBytes, declared - written + 1));
        const auto n = in->read(buffer.get(), wanted);
        if (n <= 0)
            break;
        if (written + n > declared || ! out.write(buffer.get(), static_cast<size_t>(n)))
            return false;
        written += n;
    }
    out.flush();
    return written == declared && out.getStatus().wasOk();
}

// Whether the path from the folder down to the file passes a symbolic link (the file itself included).
bool leadsThroughLink(const juce::File& folder, const juce::File& file)
{
    for (auto p = file; p != folder && p.isAChildOf(folder); p = p.getParentDirectory())
        if (p.isSymbolicLink())
            return true;
    return false;
}

// The folders between the folder and the file that do not exist yet, outermost first.
juce::Array<juce::File> missingFoldersFor(const juce::File& folder, const juce::File& file)
{
    juce::Array<juce::File> missing;
    for (auto p = file.getParentDirectory(); p != folder && ! p.isDirectory(); p = p.getParentDirectory())
        missing.insert(0, p);
    return missing;
}

// Moves the staged files into place. A file that exists is first moved aside into the staging folder,
// so that a failure later on can bring it back: on a failure every placed file is removed, every replaced
// one restored and every folder made removed again.
juce::Result placeAll(const std::vector<StagedEntry>& entries, const juce::File& folder, const juce::File& staging)
{
    struct Placed
    {
        juce::File target, backup; // no backup: the file is new
        bool written = false;
    };
    std::vector<Placed> placed;
    juce::Array<juce::File> madeFolders;

    auto undo = [&](const juce::String& reason) {
        for (auto it = placed.rbegin(); it != placed.rend(); ++it)
        {
            if (it->written)
                it->target.deleteFile();
            if (it->backup != juce::File())
                it->backup.moveFileTo(it->target);
        }
        for (int i = madeFolders.size(); --i >= 0;)
            madeFolders.getReference(i).deleteFile(); // removes only an empty folder
        return juce::Result::fail(reason);
    };

    for (const auto& entry : entries)
    {
        if (leadsThroughLink(folder, entry.target) || entry.target.isDirectory())
            return undo("an entry would be written through a link or over a folder");
        for (const auto& f : missingFoldersFor(folder, entry.target))
        {
            if (! f.createDirectory())
                return undo("a folder could not be made");
            madeFolders.add(f);
        }

        Placed step { entry.target, {}, false };
        if (entry.target.existsAsFile())
        {
            const auto backup = staging.getChildFile("replaced-" + juce::String(static_cast<int>(placed.size())));
            if (! entry.target.moveFileTo(backup))
                return undo("an existing file could not be set aside");
            step.backup = backup;
        }
        placed.push_back(step);
        if (! entry.staged.moveFileTo(entry.target))
            return undo("an entry could not be written");
        placed.back().written = true;
    }
    return juce::Result::ok();
}
} // namespace

juce::Result ArchiveInstaller::install(const juce::File& archive, const juce::File& folder)
{
    juce::ZipFile zip(archive);
    if (const auto checked = checkEntries(zip); checked.failed())
        return checked;

    // Staged beside the content, so that moving a file into place is a rename on the same disk.
    if (! folder.createDirectory())
        return juce::Result::fail("the folder could not be made");
    const auto staging = folder.getNonexistentChildFile(".installing", {}, false);
    if (! staging.createDirectory())
        return juce::Result::fail("no room to unpack");

    std::vector<StagedEntry> entries;
    auto result = juce::Result::ok();
    for (int i = 0; i < zip.getNumEntries() && result.wasOk(); ++i)
    {
        const auto name = zip.getEntry(i)->filename;
        if (! ArchiveEntryNames::isAllowed(name) || name.endsWithChar('/') || name.endsWithChar('\\'))
            continue;
        const auto target = folder.getChildFile(ArchiveEntryNames::componentsOf(name).joinIntoString("/"));
        const auto staged = staging.getChildFile(juce::String(i));
        if (! target.isAChildOf(folder))
            result = juce::Result::fail("an entry could leave the folder");
        else if (! inflateExactly(zip, i, staged))
            result = juce::Result::fail("an entry is damaged or larger than it declares");
        else
            entries.push_back({ name, staged, target });
    }

    if (result.wasOk() && entries.empty())
        result = juce::Result::fail("no content entry");
    if (result.wasOk())
        result = placeAll(entries, folder, staging);

    // The staging folder is this call's own, made above under a name of its own choosing; the files it
    // replaced go with it once the install has taken.
    staging.deleteRecursively();
    return result;
}
