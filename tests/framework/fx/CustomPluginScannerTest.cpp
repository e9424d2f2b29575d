/*
 * Drives the plug-in scanner with a fake format that records what it is asked, so that a test can
 * tell whether types came from reading the file or from making an instance. The scans cover that
 * choice, the one between this process and a worker, and a scan on a second thread that needs the
 * message loop. The last two tests check the messages exchanged with the worker: a request of two
 * zero-terminated strings, and an answer of XML that is bounded by its size alone.
 */
#include <gtest/gtest.h>

#include "framework/fx/FxTestInstances.h"
#include "framework/fx/CustomPluginScanner.h"
#include "framework/fx/InProcessPluginScan.h"
#include "framework/fx/PluginScannerWorker.h"
#include "support/ScopedStandaloneProgram.h"

#include <thread>

namespace
{
// A format that describes every file as one type and, asked for an instance, gives a GainInstance or,
// when told to, nothing. Named "AudioUnit" it stands in for the Audio Unit format, which is not compiled
// into this build.
class FakeFormat : public juce::AudioPluginFormat
{
public:
    explicit FakeFormat(juce::String formatName, bool makesInstances = true)
        : name(std::move(formatName)), instances(makesInstances)
    {}

    juce::String getName() const override { return name; }
    void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>& results, const juce::String& file) override
    {
        ++filesRead;
        auto* d = results.add(new juce::PluginDescription());
        d->name = "Read from file";
        d->fileOrIdentifier = file;
    }
    bool fileMightContainThisPluginType(const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier(const juce::String& id) override { return id; }
    bool pluginNeedsRescanning(const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist(const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return true; }
    bool isTrivialToScan() const override { return false; }
    juce::StringArray searchPathsForPlugins(const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation(const juce::PluginDescription&) const override { return true; }

    // Left by the calls for the tests to look at. The requested values stay at 0 or empty if no
    // instance was asked for.
    int filesRead = 0;
    double requestedRate = 0.0;
    int requestedBlock = 0;
    juce::String requestedIdentifier;

private:
    void createPluginInstance(const juce::PluginDescription& d, double rate, int block,
                              PluginCreationCallback callback) override
    {
        EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
        requestedRate = rate;
        requestedBlock = block;
        requestedIdentifier = d.fileOrIdentifier;
        // The callback runs before this method returns. A null instance with an error text is how
        // a format reports failure.
        if (instances)
            callback(std::make_unique<GainInstance>(), {});
        else
            callback(nullptr, "no instance");
    }

    juce::String name;
    bool instances;
};

} // namespace

TEST(CustomPluginScanner, WithoutAStandaloneApplicationEveryScanStaysInThisProcess)
{
    // Without an application object the scanner keeps to this process by itself, before
    // setScansInProcess is called.
    ASSERT_EQ(juce::JUCEApplicationBase::createInstance, nullptr); // as in every plug-in build
    CustomPluginScanner scanner;
    FakeFormat format("VST3");
    juce::OwnedArray<juce::PluginDescription> found;

    EXPECT_TRUE(scanner.scansInProcess());
    EXPECT_TRUE(scanner.findPluginTypesFor(format, found, "/plugins/One.vst3"));
    EXPECT_EQ(format.filesRead, 1);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]->fileOrIdentifier, "/plugins/One.vst3");
    EXPECT_FALSE(scanner.hasWorker());

    // A stand-alone program told to scan in process starts no worker either.
    const ScopedStandaloneProgram standalone;
    // The scope now looks like a stand-alone program, so the scanner no longer stays in this
    // process until it is told to.
    EXPECT_FALSE(scanner.scansInProcess());
    scanner.setScansInProcess(true);
    EXPECT_TRUE(scanner.findPluginTypesFor(format, found, "/plugins/Two.vst3"));
    EXPECT_EQ(format.filesRead, 2);
    EXPECT_FALSE(scanner.hasWorker());
}

TEST(CustomPluginScanner, OnlyAudioUnitV3IdentifiersAreInstantiated)
{
    struct Case
    {
        const char* formatName;
        const char* identifier;
        bool instantiated;
    };
    // Format and identifier decide together: the second row has the format without the marker, the
    // third has the marker in a VST3 path, and both are read from the file.
    const Case cases[] = {
        { "AudioUnit", "AudioUnit:Effects/aufx,Qvrl,auv3", true }, // any case of "AUv3"
        { "AudioUnit", "AudioUnit:Effects/aufx,Qvrl,Vntl", false },
        { "VST3", "/plugins/AUv3 Port.vst3", false },
    };

    CustomPluginScanner scanner;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.identifier);
        FakeFormat format(c.formatName);
        juce::OwnedArray<juce::PluginDescription> found;
        EXPECT_TRUE(scanner.findPluginTypesFor(format, found, c.identifier));
        ASSERT_EQ(found.size(), 1);
        // An instance describes itself, so the file is not read: 0 reads for the first row, 1 for
        // each of the others.
        EXPECT_EQ(format.filesRead, c.instantiated ? 0 : 1);
        if (c.instantiated)
        {
            EXPECT_EQ(found[0]->name, "Gain Instance"); // the instance's own description
            EXPECT_EQ(format.requestedIdentifier, c.identifier);
            EXPECT_DOUBLE_EQ(format.requestedRate, 44100.0);
            EXPECT_EQ(format.requestedBlock, 512);
        }
    }
}

TEST(CustomPluginScanner, AudioUnitV3FromAnotherThreadIsInstantiatedOnTheMessageThread)
{
    FakeFormat makes("AudioUnit");
    FakeFormat fails("AudioUnit", false);
    juce::OwnedArray<juce::PluginDescription> fromMaker, fromFailure;

    std::atomic<bool> done { false };
    std::thread scanning([&] {
        InProcessPluginScan::findTypes(makes, fromMaker, "x.AUv3");
        InProcessPluginScan::findTypes(fails, fromFailure, "y.AUv3");
        done = true;
    });
    // This thread is the message thread, so it has to run the loop while the scan waits for its
    // instances. Joining at once would leave the requests with no one to serve them. The loop
    // gives up after 10 seconds.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (! done && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    // The other thread fills the arrays, so they are read only after this.
    scanning.join();

    ASSERT_EQ(fromMaker.size(), 1);
    EXPECT_EQ(fromMaker[0]->name, "Gain Instance");
    EXPECT_TRUE(fromFailure.isEmpty()); // no instance, no types
}

TEST(CustomPluginScanner, WorkerAnswersAddOnlyValidDescriptions)
{
    juce::OwnedArray<juce::PluginDescription> sent;
    for (const char* name : { "First", "Second" })
    {
        auto* d = sent.add(new juce::PluginDescription());
        d->name = name;
        d->pluginFormatName = "VST3";
        // The accented letter takes two bytes in UTF-8, so the path also tests that such text
        // survives the trip through XML.
        d->fileOrIdentifier = juce::String("/plugins/") + name + juce::String(juce::CharPointer_UTF8(" \xc3\xa9"))
                              + ".vst3";
        // Both share one number, so in isDuplicateOf below only the path tells First from Second.
        d->uniqueId = 7;
    }
    const auto twoValid = PluginScannerWorker::makeAnswer(sent);
    // The answer carries no terminating zero, so a reader has to go by its size.
    EXPECT_NE(static_cast<const char*>(twoValid.getData())[twoValid.getSize() - 1], '\0');

    auto mixed = CustomPluginScanner::parseAnswer(twoValid);
    ASSERT_NE(mixed, nullptr);
    EXPECT_TRUE(mixed->hasTagName("LIST"));
    // Index 1 puts the stray element between the two plug-ins, so the one after it must still be
    // found.
    mixed->insertChildElement(new juce::XmlElement("NOT_A_PLUGIN"), 1);
    const auto mixedText = mixed->toString();

    struct Case
    {
        const char* label;
        juce::MemoryBlock message;
        int expected;
    };
    const Case cases[] = {
        { "two valid", twoValid, 2 },
        { "one invalid child among them", { mixedText.toRawUTF8(), mixedText.getNumBytesAsUTF8() }, 2 },
        { "empty list", PluginScannerWorker::makeAnswer({}), 0 },
        { "not XML", { "<LIST><PLUGIN", 13 }, 0 },
        { "empty", {}, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        juce::OwnedArray<juce::PluginDescription> found;
        const auto answer = CustomPluginScanner::parseAnswer(c.message);
        // The pointer is passed on unchecked, so an answer that could not be parsed has to count
        // as 0 types.
        EXPECT_EQ(CustomPluginScanner::appendTypesFromAnswer(answer.get(), found), c.expected);
        ASSERT_EQ(found.size(), c.expected);
        for (int i = 0; i < found.size(); ++i)
            EXPECT_TRUE(found[i]->isDuplicateOf(*sent[i]));
        if (c.expected == 2)
        {
            EXPECT_EQ(found[1]->fileOrIdentifier, sent[1]->fileOrIdentifier);
        }
    }
}

TEST(CustomPluginScanner, RequestCarriesFormatAndIdentifierAsZeroTerminatedText)
{
    const auto identifier = juce::String(juce::CharPointer_UTF8("/plugins/\xc3\xa9t\xc3\xa9.vst3"));
    const auto request = PluginScannerWorker::makeRequest("VST3", identifier);
    // The format name and its zero take 5 bytes. The identifier has 17 characters but 19 bytes, as
    // its two accented letters take two each, so the request is 5 + 19 + 1 = 25 bytes.
    EXPECT_EQ(request.getSize(), 5 + identifier.getNumBytesAsUTF8() + 1);
    // The stream reads the block without copying it, so the request must stay alive as long as the
    // stream is used.
    juce::MemoryInputStream in(request, false);
    EXPECT_EQ(in.readString(), "VST3");
    EXPECT_EQ(in.readString(), identifier);
    EXPECT_TRUE(in.isExhausted());
}
