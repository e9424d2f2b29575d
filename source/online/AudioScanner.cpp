#include "online/AudioScanner.h"

#include "online/LibraryManager.h"

namespace
{
AudioScanner::FileHook& fileHook()
{
    static AudioScanner::FileHook hook;
    return hook;
}

// Leaves a critical section that was entered before it was made.
struct Entered
{
    juce::CriticalSection& section;
    ~Entered() { section.exit(); }
};

constexpr int lockStepMs = 2;
} // namespace

AudioScanner::AudioScanner(LibraryManager* owner, juce::StringArray folderList)
    : juce::Thread("Audio Scanner"), library(owner), folders(std::move(folderList))
{}

// One file is opened between two checks for the stop, and some readers walk a whole file to find its
// length: the limit allows a long one on a loaded machine.
AudioScanner::~AudioScanner() { stopThread(10000); }

bool AudioScanner::enterLibraryLock()
{
    // In steps, so that a stop is seen while another thread holds the lock (the library's reader holds it
    // for all its index files).
    while (! library->getLock().tryEnter())
    {
        if (threadShouldExit())
            return false;
        wait(lockStepMs);
    }
    return true;
}

AudioScanner::FileHook AudioScanner::setFileHook(FileHook hook)
{
    auto previous = std::move(fileHook());
    fileHook() = std::move(hook);
    return previous;
}

void AudioScanner::run()
{
    if (folders.isEmpty())
        return;

    // Entries already indexed are found again only once the index files are in.
    while (! library->loaded)
        if (wait(5), threadShouldExit())
            return;
    {
        if (! enterLibraryLock())
            return;
        const Entered leave { library->getLock() };
        for (const auto* tree : { &library->samples, &library->tracks })
            for (const auto& entry : *tree)
                if (entry.hasProperty("path"))
                    byPath.emplace(entry["path"].toString(), entry);
    }

    const auto wildcard = library->formatManager.getWildcardForAllFormats();
    for (const auto& folder : folders)
    {
        if (! juce::File::isAbsolutePath(folder))
            continue;
        for (const auto& entry : juce::RangedDirectoryIterator(
                 juce::File(folder), true, wildcard, juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
        {
            if (threadShouldExit())
                return;
            scanFile(entry.getFile());
        }
    }
}

void AudioScanner::scanFile(const juce::File& file)
{
    if (file.getParentDirectory().getFileName() == "Veskaro")
        return;
    if (file.getFileNameWithoutExtension().endsWith("_p"))
        return;
    const std::unique_ptr<juce::AudioFormatReader> reader(library->formatManager.createReaderFor(file));
    if (reader == nullptr || reader->sampleRate <= 0.0)
        return;
    const auto seconds = static_cast<juce::int64>(static_cast<double>(reader->lengthInSamples) / reader->sampleRate);

    if (fileHook())
        fileHook()(file);
    if (threadShouldExit())
        return;

    const bool isTrack = seconds > 59;
    const auto path = file.getFullPathName();
    if (! enterLibraryLock())
        return;
    const Entered leave { library->getLock() };
    auto& tree = isTrack ? library->tracks : library->samples;
    const auto existing = entryFor(path, tree);
    const auto node = isTrack ? library->addTrack(file, *reader, existing)
                              : library->addSample(file, *reader, existing);
    if (! existing.isValid() && node.isValid())
        byPath[path] = tree.getChild(tree.getNumChildren() - 1);
}

juce::ValueTree AudioScanner::entryFor(const juce::String& path, const juce::ValueTree& tree)
{
    // An entry removed from its tree since the run started (or one of the other tree) is no entry here.
    const auto found = byPath.find(path);
    if (found == byPath.end() || found->second.getParent() != tree)
        return {};
    return found->second;
}
