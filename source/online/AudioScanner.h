#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <unordered_map>

class LibraryManager;

// The "Audio Scanner" thread: walks its folders (recursively, following links but not their cycles) for
// the files of every audio format the library knows and indexes each as a sample or, above 59 whole
// seconds, a track. Each file is opened once, outside the library lock; the lock is taken per file for
// the indexing only, so the message thread never waits longer than one file. Owned by the library alone;
// a stop is seen before the next file and while the thread waits for the lock.
class AudioScanner : public juce::Thread
{
public:
    AudioScanner(LibraryManager* library, juce::StringArray folders);
    ~AudioScanner() override;

    void run() override;

    const juce::StringArray& getFolders() const noexcept { return folders; }

    // Test hook: called on the scanner's thread before each file is indexed, with the file.
    using FileHook = std::function<void(const juce::File&)>;
    static FileHook setFileHook(FileHook hook);

private:
    void scanFile(const juce::File& file);
    // Enters the library's lock; false (not entered) when the thread is asked to stop first.
    bool enterLibraryLock();
    juce::ValueTree entryFor(const juce::String& path, const juce::ValueTree& tree);

    LibraryManager* library;
    juce::StringArray folders;
    // The entries of the Samples and Tracks trees by "path", made when the run starts: finding a file's
    // entry does not walk the trees.
    std::unordered_map<juce::String, juce::ValueTree> byPath;

    JUCE_DECLARE_NON_COPYABLE(AudioScanner)
};
