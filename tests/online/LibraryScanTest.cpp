// Folder scans: which files become samples or tracks, what they carry, and how scans replace each other.
#include "online/AudioScanner.h"
#include "online/LibraryAudioFixture.h"

#include "framework/util/Folders.h"

#include <unistd.h>

namespace
{
// Takes the "path" of each direct child in tree order. A child without that property adds an empty
// string, so an entry that lost its path shows up in a comparison rather than vanishing from it.
juce::StringArray pathsOf(const juce::ValueTree& tree)
{
    juce::StringArray paths;
    for (const auto& entry : tree)
        paths.add(entry["path"].toString());
    return paths;
}
} // namespace

// Gives these tests a suite name of their own; the library, the folders and the audio writer all
// come from the base fixture.
class LibraryScan : public LibraryAudioFixture
{};

// Sorting into the two trees goes by length, with the border at one minute: 59.99 s makes a sample
// and exactly 60.0 s a track.
TEST_F(LibraryScan, ShortFilesAreSamplesLongOnesTracksAndSkippedNamesStayOut)
{
    const auto loops = folder("Loops");
    const auto kick = writeAudio(loops.getChildFile("kick.wav"), 30.0);
    const auto song = writeAudio(loops.getChildFile("song.aiff"), 180.0);
    // Differs from the next file only in the case of its last letter. The lower-case one is
    // expected in neither tree, so the name check is case-sensitive, and so must be the file
    // system that holds both files.
    writeAudio(loops.getChildFile("loop_p.wav"), 1.0);
    const auto capital = writeAudio(loops.getChildFile("loop_P.wav"), 1.0);
    const auto minute = writeAudio(loops.getChildFile("minute.flac"), 60.0);
    const auto almost = writeAudio(loops.getChildFile("almost.wav"), 59.99);
    // A file directly in this folder stays out, while the one a level deeper, in its Kit
    // subfolder, is expected among the samples.
    writeAudio(loops.getChildFile("Veskaro/direct.wav"), 1.0);
    const auto deep = writeAudio(loops.getChildFile("Veskaro/Kit/deep.wav"), 1.0);
    // Three raw bytes and sixteen characters make 19. The audio extension alone must not earn the
    // file an entry.
    loops.getChildFile("junk.wav").replaceWithData("\x13\x80\xffnot audio at all", 19);
    ASSERT_TRUE(loops.getChildFile("Kit").createDirectory());
    ASSERT_EQ(
        symlink(loops.getFullPathName().toRawUTF8(), loops.getChildFile("Kit/back").getFullPathName().toRawUTF8()),
        0); // a link loop ends the walk

    auto dir = loops;
    library->scanDirectory(dir);
    ASSERT_TRUE(waitForScan());

    // Held to the end of the test, so the trees cannot change between one read and the next under
    // any code that takes the same lock.
    const juce::ScopedLock sl(library->getLock());
    // The order in which a walk meets the files is not part of the promise, so found and expected
    // paths are sorted the same way before they are compared.
    auto samples = pathsOf(library->samples), tracks = pathsOf(library->tracks);
    samples.sort(false);
    tracks.sort(false);
    juce::StringArray expectedSamples { kick.getFullPathName(), capital.getFullPathName(), almost.getFullPathName(),
                                        deep.getFullPathName() };
    expectedSamples.sort(false);
    juce::StringArray expectedTracks { song.getFullPathName(), minute.getFullPathName() };
    expectedTracks.sort(false);
    EXPECT_EQ(samples, expectedSamples);
    EXPECT_EQ(tracks, expectedTracks);

    const auto sample = library->samples.getChildWithProperty("path", kick.getFullPathName());
    EXPECT_EQ(sample.getType().toString(), "Sample");
    // All three hold the file name without its extension.
    for (const auto* property : { "title", "filename", "name" })
        EXPECT_EQ(sample[property].toString(), "kick") << property;
    for (const auto* property : { "source", "originalFile" })
        EXPECT_EQ(sample[property].toString(), kick.getFullPathName()) << property;
    // The artist is taken from the name of the folder that holds the file.
    EXPECT_EQ(sample["artist"].toString(), "Loops");
    EXPECT_EQ(static_cast<double>(sample["length"]), 30.0);
    EXPECT_EQ(static_cast<double>(sample["duration"]), 30.0);

    const auto track = library->tracks.getChildWithProperty("path", song.getFullPathName());
    EXPECT_EQ(track.getType().toString(), "Track");
    EXPECT_EQ(track["artist"].toString(), "Loops");
    EXPECT_EQ(static_cast<double>(track["length"]), 180.0);
}

TEST_F(LibraryScan, ScanningAFolderAgainKeepsOneRecordAndOneEntryPerFile)
{
    auto downloads = downloadDirectory();
    writeAudio(downloads.getChildFile("clip.wav"), 2.0);
    auto loops = folder("Loops");
    const auto kick = writeAudio(loops.getChildFile("kick.wav"), 2.0);

    // Loops goes in twice to provoke duplicates. Each scan is waited for, because a scan started
    // too early would stop the one before it.
    for (auto* scanned : { &loops, &loops, &downloads })
    {
        library->scanDirectory(*scanned);
        ASSERT_TRUE(waitForScan());
    }
    {
        const juce::ScopedLock sl(library->getLock());
        const auto directories = library->root.getChildWithName("directories");
        // The folder records stay the last child of the root, even after three scans.
        EXPECT_EQ(library->root.indexOf(directories), library->root.getNumChildren() - 1);
        EXPECT_EQ(directories.getNumChildren(), 3); // the sample downloads, the loops, the downloads
        EXPECT_EQ(library->samples.getNumChildren(), 2);
        // A folder can be looked up by its path like a file. Index 1 is the loops' record, which
        // the second scan of the same folder did not double.
        EXPECT_EQ(library->getItemWithPath(loops.getFullPathName()), directories.getChild(1));
    }

    // The audio changed under the same path: the first scan's length stays.
    writeAudio(kick, 5.0);
    library->scanDirectory(loops);
    ASSERT_TRUE(waitForScan());
    // The file now lasts 5 s, yet its entry still reads 2 s: a path that is already known keeps
    // its entry, and the count stays at two.
    const auto entry = library->getItemWithPath(kick.getFullPathName());
    EXPECT_EQ(static_cast<double>(entry["length"]), 2.0);
    EXPECT_EQ(static_cast<double>(entry["duration"]), 2.0);
    EXPECT_EQ(entry["name"].toString(), "kick");
    EXPECT_EQ(library->samples.getNumChildren(), 2);
}

TEST_F(LibraryScan, ARescanEmptiesTheAudioTreesAndScansExactlyItsFolders)
{
    auto loops = folder("Loops"), breaks = folder("Breaks");
    writeAudio(loops.getChildFile("kick.wav"), 1.0);
    const auto snare = writeAudio(breaks.getChildFile("snare.wav"), 1.0);
    writeAudio(breaks.getChildFile("tune.wav"), 70.0);
    library->scanDirectory(loops);
    ASSERT_TRUE(waitForScan());
    // An entry with an id but no file behind it, so no scan could bring it back once the trees are
    // emptied.
    library->addOrUpdateAsset(juce::ValueTree("clip").setProperty("id", 12, nullptr));

    // An empty search path leaves both audio trees empty but keeps the folder records.
    library->rescanLibrary({});
    ASSERT_TRUE(waitForScan());
    EXPECT_EQ(library->samples.getNumChildren(), 0); // the store clip too
    EXPECT_EQ(library->tracks.getNumChildren(), 0);
    EXPECT_EQ(library->root.getChildWithName("directories").getNumChildren(), 2);

    // Only Breaks is named now, so the kick in Loops must not return. The 1 s snare lands in the
    // samples and the 70 s tune in the tracks.
    library->rescanLibrary(juce::FileSearchPath(breaks.getFullPathName()));
    ASSERT_TRUE(waitForScan());
    EXPECT_EQ(pathsOf(library->samples), juce::StringArray(snare.getFullPathName()));
    EXPECT_EQ(library->tracks.getNumChildren(), 1);
    EXPECT_EQ(library->getLibraryPaths().toString(), breaks.getFullPathName());
}

TEST_F(LibraryScan, ANewScanStopsTheRunningOneBetweenTwoFilesAndNobodyWaitsMeanwhile)
{
    auto loops = folder("Loops");
    for (int i = 0; i < 2000; ++i)
        writeAudio(loops.getChildFile("loop " + juce::String(i) + ".wav"), 0.01);
    // Atomic because the hook sets them on the scanning thread while the test reads them here.
    std::atomic<bool> held { false }, stopped { false };
    // The hook refers to locals of this test, so the previous one is put back before they go out
    // of scope.
    const auto previous = AudioScanner::setFileHook([&](const juce::File&) {
        // exchange returns the old value: the first call gets false and goes on to wait, and later
        // calls, those of the second scan included, get true and return at once.
        if (held.exchange(true))
            return; // only the first file is held
        while (! juce::Thread::currentThreadShouldExit())
            juce::Thread::sleep(2);
        stopped = true;
    });
    library->scanDirectory(loops);
    ASSERT_TRUE(pumpMessagesUntil([&] { return held.load(); }));

    // While the scan waits between two files, the message thread still gets its answers.
    EXPECT_TRUE(library->getPresetsListFor("Vantorel").isValid());
    // The scan is held at its first file, so the menu has nothing to list yet.
    EXPECT_EQ(library->getSamplesMenu().getNumItems(), 0);

    // Must not return before the running scan has left the hook: the flag is checked right
    // afterwards, without pumping messages in between.
    library->rescanLibrary(juce::FileSearchPath(loops.getFullPathName()));
    EXPECT_TRUE(stopped);
    ASSERT_TRUE(waitForScan());
    AudioScanner::setFileHook(previous);
    // The file at which the first scan was stopped is neither lost nor listed twice.
    EXPECT_EQ(library->samples.getNumChildren(), 2000);
}
