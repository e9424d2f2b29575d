// The bundle's library reads the index files of the maker folder and writes them back when its last
// instance goes.
#include "framework/state/SafeValueTreeReader.h"
#include "framework/util/Folders.h"
#include "support/FileReadCloses.h"
#include "support/MessagePump.h"
#include "support/Vst3Host.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
// Turns an index file on disk into a tree. The load result isn't checked here, so an absent file
// just gives empty data; a failure shows in the callers, which test the tree or its child count
// before relying on what it holds.
juce::ValueTree readIndex(const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    return SafeValueTreeReader::readFromData(data);
}

// The ASSERT returns from this helper only: a failed write marks the test as failed, but the
// test's own body carries on.
void writeIndex(const juce::ValueTree& tree, const juce::File& file)
{
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    ASSERT_TRUE(file.replaceWithData(out.getData(), out.getDataSize()));
}

// Searches depth first and stops at the first hit. The presence of the property counts, not its
// value, so one set to false is found too. In Packs > Vantorel > pack it is reached two levels
// down.
bool anyCheckedServer(const juce::ValueTree& tree)
{
    if (tree.hasProperty("checkedServer"))
        return true;
    for (const auto& child : tree)
        if (anyCheckedServer(child))
            return true;
    return false;
}

// The host's first look at the bundle makes an instance and drops it, and with it the library, which
// reads and writes back the index files: done before a test writes its own, it leaves them alone.
void scanTheBundle()
{
    juce::String error;
    ASSERT_NE(Vst3Host::description(error), nullptr) << error;
}
} // namespace

TEST(Vst3Harness, TheLastInstanceWritesTheLibraryBackCleaned)
{
    // The test writes its index files where this process resolves libraryDir(), and the bundle has
    // to look in the same place, so the roots must be the default ones.
    ASSERT_EQ(MakerFolders::getRoots().userApplicationData, MakerFolders::getDefaultRoots().userApplicationData);
    scanTheBundle();
    const auto folder = libraryDir();
    ASSERT_TRUE(folder.createDirectory());

    juce::ValueTree packs("Packs");
    // The id has to survive the round trip and checkedServer has to be gone after it.
    auto pack = juce::ValueTree("pack").setProperty("id", 7, nullptr).setProperty("checkedServer", true, nullptr);
    packs.getOrCreateChildWithName("Vantorel", nullptr).appendChild(pack, nullptr);
    writeIndex(packs, folder.getChildFile("Packs"));
    // create() leaves an existing file as it is, so deleting first is what guarantees a
    // zero-length index.
    folder.getChildFile("Tracks").deleteFile();
    ASSERT_TRUE(folder.getChildFile("Tracks").create());

    // Never created, so the path list holds one dead entry and one live one, and only the live one
    // may remain.
    const auto missing = folder.getSiblingFile("Gone Folder");
    const auto kept = folder.getSiblingFile("Loops");
    ASSERT_TRUE(kept.createDirectory());
    juce::ValueTree settings("settings");
    auto list = settings.getOrCreateChildWithName("PathList", nullptr);
    for (const auto& path : { missing, kept })
        list.appendChild(juce::ValueTree("pathType").setProperty("path", path.getFullPathName(), nullptr), nullptr);
    writeIndex(settings, folder.getChildFile("Settings"));
    const auto lastIndex = folder.getChildFile("AudioPacks");
    lastIndex.deleteFile();
    ASSERT_TRUE(lastIndex.create()); // empty, so unreadable

    {
        juce::String error;
        // The instance must go at the end of this block: the indexes are written back then, and
        // the reads below depend on it.
        auto instance = Vst3Host::createInstance(44100.0, 512, error);
        ASSERT_NE(instance, nullptr) << error;
        // The reader removes an unreadable index as it comes to it; the last one gone, it has read them all.
        EXPECT_TRUE(pumpMessagesUntil([&] { return ! lastIndex.exists(); }, 120000));
    }

    const auto packsAfter = readIndex(folder.getChildFile("Packs"));
    ASSERT_TRUE(packsAfter.isValid());
    // If the pack were lost, getChild(0) would give an invalid tree and the id would read as 0, so
    // this fails without crashing.
    EXPECT_EQ(static_cast<int>(packsAfter.getChildWithName("Vantorel").getChild(0)["id"]), 7);
    EXPECT_FALSE(anyCheckedServer(packsAfter));

    // The empty file comes back as a valid tree without children: it was written anew, not just
    // removed.
    const auto tracks = readIndex(folder.getChildFile("Tracks"));
    ASSERT_TRUE(tracks.isValid());
    EXPECT_EQ(tracks.getNumChildren(), 0);

    const auto paths = readIndex(folder.getChildFile("Settings")).getChildWithName("PathList");
    ASSERT_EQ(paths.getNumChildren(), 1);
    EXPECT_EQ(paths.getChild(0)["path"].toString(), kept.getFullPathName());

    folder.deleteRecursively();
    kept.deleteRecursively();
}

TEST(Vst3Harness, TheBundlesLibraryIndexesTheSampleDownloadsOnce)
{
    scanTheBundle();
    const auto downloads = appDir().getChildFile("Samples/Downloads");
    ASSERT_TRUE(downloads.createDirectory());
    const auto clip = downloads.getChildFile("thirty seconds.wav");
    {
        // A FileOutputStream appends to an existing file, so a leftover clip would make the length
        // wrong. The writer completes the WAV header when it is destroyed at the end of this
        // block, before any instance scans the file.
        clip.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream>(clip);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 8000.0, 1, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        // The writer owns the stream only once it has been created, so the unique_ptr lets go
        // after the null check, which avoids both a leak and a double delete.
        stream.release();
        juce::AudioBuffer<float> silence(1, 8000);
        silence.clear();
        // Each pass writes 8000 samples at 8000 Hz, one second, so 30 passes give 240000 samples
        // and a length of exactly 30.0.
        for (int second = 0; second < 30; ++second)
            writer->writeFromAudioSampleBuffer(silence, 0, silence.getNumSamples());
    }

    // The second run starts with the index the first one saved and the same clip on disk, so an
    // entry added again would show as a duplicate.
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        {
            // The library's scan closes the clip once its entry is in the index.
            FileReadCloses scanned(clip);
            // Watching starts before the instance is made, so that a close early in its scan is
            // not missed.
            ASSERT_TRUE(scanned.isWatching());
            juce::String error;
            auto instance = Vst3Host::createInstance(44100.0, 512, error);
            ASSERT_NE(instance, nullptr) << error;
            EXPECT_TRUE(pumpMessagesUntil([&] { return scanned.count() > 0; }, 120000));
        }
        // Read only after the block has dropped the instance, since that is when the index is
        // saved.
        const auto samples = readIndex(libraryDir().getChildFile("Samples"));
        ASSERT_TRUE(samples.isValid());
        int found = 0;
        for (const auto& sample : samples)
            if (sample["path"].toString() == clip.getFullPathName())
            {
                ++found;
                EXPECT_EQ(sample.getType().toString(), "Sample");
                EXPECT_EQ(static_cast<double>(sample["length"]), 30.0);
            }
        // 0 would mean the clip was never indexed, 2 that the second run added it again.
        EXPECT_EQ(found, 1);
    }
    clip.deleteFile();
    libraryDir().deleteRecursively();
}
