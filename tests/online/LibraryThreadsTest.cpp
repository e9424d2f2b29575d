// The library's look-ups and merges from the message thread and from another thread while the reader
// still loads a large library: they wait for it and then work on the loaded trees.
#include "online/LibraryManager.h"

#include "framework/util/Folders.h"
#include "framework/util/JsonToJuceReader.h"
#include "support/LoopbackWebService.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Stores the given number of samples in the binary form of a ValueTree, under the name the library
// reads at its start. It has to run before the library is constructed. A failed ASSERT leaves only
// this helper, not the calling test.
void writeSamplesIndex(int count)
{
    juce::ValueTree samples("Samples");
    for (int i = 0; i < count; ++i)
        samples.appendChild(juce::ValueTree("Sample")
                                .setProperty("title", "Loop " + juce::String(i), nullptr)
                                .setProperty("path", "/loops/loop_" + juce::String(i) + ".wav", nullptr)
                                .setProperty("id", i, nullptr),
                            nullptr);
    libraryDir().createDirectory();
    juce::MemoryOutputStream out;
    samples.writeToStream(out);
    ASSERT_TRUE(libraryDir().getChildFile("Samples").replaceWithData(out.getData(), out.getDataSize()));
}

// Builds the same kind of tree that a parsed service answer gives. The name goes into the JSON as
// it is, so it must not contain quotes or backslashes.
juce::ValueTree packAnswer(int id, const juce::String& name)
{
    juce::ValueTree tree("response");
    JsonToJuceReader reader;
    reader.ReadJsonSynchronous(R"({"id":)" + juce::String(id) + R"(,"name":")" + name + R"(","presets":["A","B"]})",
                               tree);
    return tree;
}

// What a plug-in or the browser asks of the library, all of it through the operations that lock.
void askAndMerge(LibraryManager& library, int round)
{
    // The remainders make the ids come round again. Rounds 0 and 4 both merge pack 100 as "Merged
    // 0", so a merge has to update the pack that is there instead of adding a second one.
    library.getPackMeta("Vantorel", "pack_" + juce::String(round % 7));
    library.getPackMeta("Vantorel", round % 5);
    library.getAudioPackMeta(round % 3);
    library.updatePackMeta("Vantorel", packAnswer(100 + round % 4, "Merged " + juce::String(round % 4)));
    library.updateAudioPackMeta(packAnswer(200 + round % 2, "Clips " + juce::String(round % 2)));
    library.getPresetsListFor("Vantorel");
    library.getPreset("Vantorel", "Warm");
    library.getAsset(round);
    library.isClipOwned(round);
}
} // namespace

TEST(LibraryThreads, LookUpsAndMergesWhileTheReaderLoadsALargeLibrary)
{
    // Folders, service and index exist before the library does, since its reader starts loading
    // without a further call.
    TemporaryMakerFolders folders;
    LoopbackWebService service;
    writeSamplesIndex(20000);

    {
        LibraryManager library;
        std::atomic<bool> stop { false };
        // Asks without a pause until told to stop, so its calls overlap both the loading and the
        // rounds below.
        std::thread other([&] {
            for (int round = 0; ! stop; ++round)
                askAndMerge(library, round);
        });

        for (int round = 0; round < 50; ++round)
        {
            // Each round is followed by a moment of dispatching, so messages posted during the
            // load are delivered between the calls.
            askAndMerge(library, round);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        }
        ASSERT_TRUE(pumpMessagesUntil([&] { return library.loaded.load(); }));
        // The thread uses the library and the flag by reference, so it is joined before either
        // goes away, and before the counts below, which a late merge could disturb.
        stop = true;
        other.join();

        const juce::ScopedLock sl(library.getLock());
        EXPECT_EQ(library.samples.getNumChildren(), 20000);
        // Ids 100 to 103 were each merged many times from two threads. Exactly one child per id
        // shows that finding and adding a pack happen as one step.
        const auto forPlugin = library.packs.getChildWithName("Vantorel");
        for (int i = 0; i < 4; ++i)
        {
            int merged = 0;
            for (const auto& pack : forPlugin)
                merged += static_cast<int>(pack["id"]) == 100 + i ? 1 : 0;
            EXPECT_EQ(merged, 1) << i;
        }
        EXPECT_EQ(library.audioPacks.getChildWithProperty("id", 200).getChildWithName("presets").getNumChildren(), 2);
        library.api.shutDown();
    }
    // Checked after the library is destroyed, so its closing down has left the index in place.
    EXPECT_TRUE(libraryDir().getChildFile("Samples").existsAsFile());
}
