#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class LibraryManager;

// The "Library Reader" thread: reads the library's index files into its trees once, at start, holding the
// library lock for the whole run, then marks the library loaded and announces it. Owned by the library
// alone, which stops it before the trees go.
class LibraryReader : public juce::Thread
{
public:
    explicit LibraryReader(LibraryManager& library);
    ~LibraryReader() override;

    void run() override;

    // Test hook: called on the reader's thread before each index file, with its name.
    using FileHook = std::function<void(const juce::String&)>;
    static FileHook setFileHook(FileHook hook);

private:
    LibraryManager& library;

    JUCE_DECLARE_NON_COPYABLE(LibraryReader)
};
