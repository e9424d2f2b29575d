// The library's index files: read once at start, written back at exit only where they were reached.
#include "online/LibraryManager.h"
#include "online/LibraryReader.h"

#include "framework/util/Folders.h"
#include "support/LoopbackWebService.h"
#include "support/TemporaryMakerFolders.h"
#include "support/UnwritableFolder.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Runs the library against index files in temporary folders and compares what is on disk with what
// is in its trees. Loading happens on the library's own thread, so the tests pump messages until
// its loaded flag is set. Writing happens when the library is destroyed, so inner scopes and a
// reset() mark the moment from which the files can be inspected. Other cases hold the loading
// through a hook, damage a file or make the folder unwritable, and count the change messages sent.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

juce::File index(const char* name) { return libraryDir().getChildFile(name); }

void writeIndex(const juce::ValueTree& tree, const char* name)
{
    // Runs before any library exists, so the folder may not be there yet.
    libraryDir().createDirectory();
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    // ASSERT_TRUE returns from this helper only; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(index(name).replaceWithData(out.getData(), out.getDataSize()));
}

std::unique_ptr<LibraryManager> loadedLibrary()
{
    auto library = std::make_unique<LibraryManager>();
    // EXPECT, since ASSERT needs a function returning void; after a timeout the caller still gets
    // the library, not loaded.
    EXPECT_TRUE(pumpMessagesUntil([&] { return library->loaded.load(); }));
    return library;
}

juce::ValueTree node(const char* type, const char* name, bool checked = false)
{
    juce::ValueTree tree(type);
    tree.setProperty("name", name, nullptr);
    if (checked)
        tree.setProperty("checkedServer", true, nullptr);
    return tree;
}
} // namespace

TEST(LibraryIndexes, AFirstRunMakesItsFoldersAndSettingsAndAnnouncesOneLoad)
{
    TemporaryMakerFolders folders;
    auto library = std::make_unique<LibraryManager>();
    ChangeCounter counter;
    // Registered before messages are pumped; loadedLibrary() pumps them itself and could let the
    // announcement pass uncounted.
    library->addChangeListener(&counter);
    // The first run's folders, indexes and load come from the library's own thread, as slowly as a busy
    // machine makes it.
    ASSERT_TRUE(pumpMessagesUntil([&] { return library->loaded.load() && counter.changes > 0; }, 60000));
    // Gives a second, unwanted announcement time to arrive before the count is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(counter.changes, 1);

    EXPECT_TRUE(appDir().getChildFile("Samples/Downloads").isDirectory());
    EXPECT_TRUE(index("Settings").existsAsFile());
    juce::StringArray order;
    for (const auto& tree : library->root)
    {
        order.add(tree.getType().toString());
        EXPECT_EQ(tree.getNumChildren(), tree.hasType("directories") ? 1 : 0);
    }
    // The scan of the sample downloads at start records its folder last.
    EXPECT_EQ(order, juce::StringArray({ "AudioPacks", "Packs", "Presets", "Samples", "Tracks", "directories" }));
    library->removeChangeListener(&counter);
}

TEST(LibraryIndexes, TreesComeBackAsTheyWereWrittenWithoutCheckedServerAndDamagedFilesGo)
{
    TemporaryMakerFolders folders;
    {
        auto library = loadedLibrary();
        // Declared after the library, so the lock is released before the library is destroyed and
        // writes its files.
        const juce::ScopedLock sl(library->getLock());
        library->samples.appendChild(node("clip", "Kick"), nullptr);
        library->tracks.appendChild(node("track", "Song"), nullptr);
        auto pack = node("pack", "Core", true);
        // The mark is set on a nested node too, to show that it is removed at depth and not just
        // on the packs.
        pack.appendChild(node("presets", "p", true), nullptr);
        library->packs.getOrCreateChildWithName("Vantorel", nullptr).appendChild(pack, nullptr);
        library->audioPacks.appendChild(node("pack", "Drums", true), nullptr);
    }
    {
        auto library = loadedLibrary();
        EXPECT_EQ(library->samples.getChild(0)["name"].toString(), "Kick");
        EXPECT_EQ(library->tracks.getChild(0)["name"].toString(), "Song");
        const auto pack = library->packs.getChildWithName("Vantorel").getChild(0);
        EXPECT_EQ(pack["name"].toString(), "Core");
        EXPECT_FALSE(pack.hasProperty("checkedServer"));
        EXPECT_FALSE(pack.getChild(0).hasProperty("checkedServer"));
        EXPECT_FALSE(library->audioPacks.getChild(0).hasProperty("checkedServer"));
    }

    const juce::MemoryBlock random("\x07\xff\x13\x80garbage", 11);
    juce::MemoryBlock truncated;
    index("Samples").loadFileAsData(truncated);
    // Half of a valid file: it starts like a proper tree and breaks off.
    truncated.setSize(truncated.getSize() / 2);
    for (const auto& [what, bytes] : { std::pair<const char*, juce::MemoryBlock> { "empty", {} },
                                       { "truncated", truncated },
                                       { "random", random } })
    {
        SCOPED_TRACE(what);
        // The library of the round before wrote this file again when it was destroyed, and
        // appendData() adds to what is there, so each round begins with a new file. The empty case
        // is thus a file of zero bytes, not a missing one.
        index("Samples").deleteFile();
        ASSERT_TRUE(index("Samples").create());
        ASSERT_TRUE(index("Samples").appendData(bytes.getData(), bytes.getSize()));
        auto library = loadedLibrary();
        // Looked at while the library is alive, because its destruction writes the index again.
        EXPECT_FALSE(index("Samples").exists());
        EXPECT_EQ(library->samples.getNumChildren(), 0);
        EXPECT_EQ(library->tracks.getChild(0)["name"].toString(), "Song");
    }
}

TEST(LibraryIndexes, ALibraryStoppedBeforeReachingAFileLeavesItAsItWas)
{
    TemporaryMakerFolders folders;
    juce::ValueTree packs("Packs");
    packs.appendChild(node("Vantorel", "x"), nullptr);
    writeIndex(packs, "Packs");
    juce::MemoryBlock before;
    index("Packs").loadFileAsData(before);

    std::atomic<bool> held { false };
    // The hook gets the name of the index being reached and runs on the loading thread, which it
    // holds at Packs.
    const auto previous = LibraryReader::setFileHook([&held](const juce::String& name) {
        if (name != "Packs")
            return;
        held = true;
        // Ends only when the thread is asked to stop, so loading cannot get past Packs before the
        // library is being destroyed.
        while (! juce::Thread::currentThreadShouldExit())
            juce::Thread::sleep(5);
    });
    {
        LibraryManager library;
        ASSERT_TRUE(pumpMessagesUntil([&] { return held.load(); }));
    }
    LibraryReader::setFileHook(previous);

    juce::MemoryBlock after;
    index("Packs").loadFileAsData(after);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(index("Samples").existsAsFile()); // reached, so written (empty)
}

TEST(LibraryIndexes, SettingsKeepExistingFoldersOfAnyNodeTypeAndDropMissingOnes)
{
    TemporaryMakerFolders folders;
    const auto kept = folders.getRoot().getChildFile("Loops");
    const auto other = folders.getRoot().getChildFile("Breaks");
    kept.createDirectory();
    other.createDirectory();
    juce::ValueTree settings("settings");
    auto list = settings.getOrCreateChildWithName("PathList", nullptr);
    // Three entries go in: two existing folders under different node types and one path that does
    // not exist. Two come out, in the same order.
    list.appendChild(juce::ValueTree("pathType").setProperty("path", kept.getFullPathName(), nullptr), nullptr);
    list.appendChild(juce::ValueTree("folder").setProperty("path", other.getFullPathName(), nullptr), nullptr);
    list.appendChild(juce::ValueTree("pathType").setProperty("path", "/gone/for/good", nullptr), nullptr);
    writeIndex(settings, "Settings");

    {
        auto library = loadedLibrary();
        ASSERT_EQ(library->getLibraryPaths().getNumPaths(), 2);
        EXPECT_EQ(library->getLibraryPaths()[0], kept);
        EXPECT_EQ(library->getLibraryPaths()[1], other);
    }
    juce::MemoryBlock data;
    index("Settings").loadFileAsData(data);
    const auto written = juce::ValueTree::readFromData(data.getData(), data.getSize());
    EXPECT_EQ(written.getChild(0).getType().toString(), "Library");
    const auto paths = written.getChildWithName("PathList");
    ASSERT_EQ(paths.getNumChildren(), 2);
    EXPECT_EQ(paths.getChild(1)["path"].toString(), other.getFullPathName());
    // Went in as a "folder" node; that type is not kept on writing.
    EXPECT_EQ(paths.getChild(1).getType().toString(), "pathType");
}

TEST(LibraryIndexes, AnUnwritableLibraryFolderKeepsThePreviousFiles)
{
    TemporaryMakerFolders folders;
    {
        auto library = loadedLibrary();
        const juce::ScopedLock sl(library->getLock());
        library->samples.appendChild(node("clip", "Kick"), nullptr);
    }
    std::map<juce::String, juce::MemoryBlock> before;
    for (const auto& file : libraryDir().findChildFiles(juce::File::findFiles, false))
        file.loadFileAsData(before[file.getFileName()]);
    // Without this, two empty maps would compare equal at the end and prove nothing.
    ASSERT_EQ(before.size(), 6u);

    {
        auto library = loadedLibrary();
        {
            const juce::ScopedLock sl(library->getLock());
            // Both trees are changed so that a write that got through would show in Samples and
            // Tracks.
            library->samples.removeAllChildren(nullptr);
            library->tracks.appendChild(node("track", "Song"), nullptr);
        }
        UnwritableFolder unwritable(libraryDir());
        if (! unwritable.isInForce())
            GTEST_SKIP() << "the library folder stays writable on this machine";
        // Destroyed by hand while the folder is still unwritable; left to the scope, the guard,
        // declared later, would go first and the library would write normally.
        library.reset();
    }

    std::map<juce::String, juce::MemoryBlock> after;
    for (const auto& file : libraryDir().findChildFiles(juce::File::findFiles, false))
        file.loadFileAsData(after[file.getFileName()]);
    EXPECT_EQ(after, before); // every file whole, and no temporary file left beside them
}

TEST(LibraryIndexes, PassesOnChangeMessagesOfOtherBroadcastersAndAnnouncesOnePassOverItsClientsAnswers)
{
    TemporaryMakerFolders folders;
    auto library = loadedLibrary();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50); // the reader's own announcement
    ChangeCounter counter;
    library->addChangeListener(&counter);

    // The client's own message is not passed on: the answer dispatch runs and sends its one message.
    library->api.sendChangeMessage();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(counter.changes, 1);

    juce::ChangeBroadcaster other;
    other.addChangeListener(library.get());
    // Comes from a broadcaster that is not the library's client, so the count goes from 1 to 2.
    other.sendChangeMessage();
    EXPECT_TRUE(pumpMessagesUntil([&] { return counter.changes == 2; }));
    // Waiting for 2 stops as soon as it is reached; the extra time would reveal a third message.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(counter.changes, 2);
    other.removeChangeListener(library.get());
    library->removeChangeListener(&counter);
}
