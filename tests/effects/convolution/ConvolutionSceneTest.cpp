/*
 * Checks how ConvolutionProcessor turns the file path and preset name stored in a scene into a
 * loaded impulse response: from disk, through the web service, or from answers already waiting in
 * its web client. Each test creates its TemporaryMakerFolders before any engine, so the files it
 * writes and the download folder belong to that test. Generated noise files and small scene trees
 * go in, and the outcome is read from the engine's current file, its response flag and its last
 * error.
 */
#include "effects/convolution/ImpulseFiles.h"
#include "support/LoopbackWebService.h"
#include "support/TemporaryMakerFolders.h"

#include "effects/convolution/ConvolutionProcessor.h"
#include "framework/util/Folders.h"

#include <gtest/gtest.h>

using Reply = LoopbackWebService::Reply;

namespace
{
juce::ValueTree sceneWith(const juce::String& file, const juce::String& presetName = {})
{
    juce::ValueTree scene("scene");
    scene.setProperty("file", file, nullptr);
    // Without a preset name the property is left out altogether rather than stored as an empty
    // string.
    if (presetName.isNotEmpty())
        scene.setProperty("preset_name", presetName, nullptr);
    return scene;
}

juce::File response(const juce::File& file, int length = 500)
{
    return ImpulseFiles::write(file, ImpulseFiles::decayingNoise(length), 48000.0);
}

// Goes through a temporary file because the shared writer only writes to disk; the file is deleted
// once its bytes are in memory.
juce::MemoryBlock wavBytes(int length)
{
    const auto file = juce::File::createTempFile(".wav");
    response(file, length);
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    file.deleteFile();
    return bytes;
}
} // namespace

TEST(ConvolutionScene, StoredPathsResolveAsSavedOrInsideTheDownloadFolder)
{
    TemporaryMakerFolders folders;
    LoopbackWebService service;
    const auto folder = ConvolutionProcessor::getDownloadFolder();
    EXPECT_EQ(folder, mediaDirectory().getChildFile("1/Tessarine"));

    // A path saved on Windows names the same file here once its drive is dropped.
    const auto saved = response(folders.getRoot().getChildFile("Users/x/ir.wav"));
    // For example, /tmp/r/Users/x/ir.wav becomes C:\tmp\r\Users\x\ir.wav, which must lead back to
    // the first path.
    const auto windowsPath = "C:" + saved.getFullPathName().replaceCharacter('/', '\\');
    {
        ConvolutionProcessor engine;
        engine.loadScene(sceneWith(windowsPath));
        EXPECT_EQ(engine.getCurrentFile(), saved);
    }

    const auto inFolder = response(folder.getChildFile("Room.wav"));
    // The preset name Big Hall has to find this file, so its space must become an underscore and
    // the extension must be added.
    const auto byPreset = response(folder.getChildFile("Big_Hall.wav"));
    // This file really exists, so "../x.wav" can only fail because it leaves the folder, not
    // because nothing is there.
    const auto outside = response(mediaDirectory().getChildFile("1/x.wav"));
    struct Case
    {
        const char* what;
        juce::ValueTree scene;
        juce::File loaded;
    };
    // The last three cases also carry the name Big Hall, whose file is on disk. They would load it
    // if the fallback applied to them, so they show that only a missing relative path inside the
    // folder may use the preset's name.
    const Case cases[] = {
        { "a relative file in the folder", sceneWith("Room.wav"), inFolder },
        { "a missing one, found by its preset's name", sceneWith("Gone.wav", "Big Hall"), byPreset },
        { "an empty file, whatever the preset", sceneWith("", "Big Hall"), {} },
        { "a path that climbs out of the folder", sceneWith("../x.wav", "Big Hall"), {} },
        { "an absolute path that does not exist", sceneWith("/nowhere/ir.wav", "Big Hall"), {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh engine for each case keeps an earlier current file from standing in for the
        // expected result.
        ConvolutionProcessor engine;
        engine.loadScene(c.scene);
        EXPECT_EQ(engine.getCurrentFile(), c.loaded);
    }
    EXPECT_EQ(service.getNumRequests(), 0) << "nothing was asked of the service";

    ConvolutionProcessor engine;
    engine.loadScene(sceneWith("../x.wav"));
    EXPECT_TRUE(engine.getLastError().getErrorMessage().contains("not inside the download folder"));
}

// A relative file that is nowhere on disk is asked of the service by the preset's name; the download
// arrives with the client's messages and becomes the response.
TEST(ConvolutionScene, AMissingResponseIsDownloadedByPresetNameAndLoadedOnArrival)
{
    TemporaryMakerFolders folders;
    LoopbackWebService service;
    // The download takes two steps: this answer only holds a link, which leads to the reply set
    // next.
    service.setReply("clip/get_audio_info/", Reply::json(R"({"download_link":")" + service.getBaseAddress()
                                                         + R"(API/Media/1/Tessarine/Big_Hall.wav"})"));
    service.setReply("API/Media/1/Tessarine/Big_Hall.wav", Reply::bytes(wavBytes(700), "audio/wav"));

    ConvolutionProcessor engine;
    ImpulseFiles::EngineRun run(engine, 48000.0, 256);
    engine.loadScene(sceneWith("Big Hall.wav", "Big Hall"));
    // The request is already recorded when loadScene returns, before any message is pumped. It
    // carries the preset's name, not the stored "Big Hall.wav".
    const auto asked = service.getRequests("clip/get_audio_info/");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].field("file"), "Big Hall");
    EXPECT_EQ(asked[0].field("pack"), "Tessarine");
    EXPECT_FALSE(engine.hasResponse()) << "the scene load returns before the download";

    ASSERT_TRUE(pumpMessagesUntil([&] { return engine.hasResponse(); }, 10000));
    EXPECT_TRUE(engine.getCurrentFile().isAChildOf(ConvolutionProcessor::getDownloadFolder()));
    // Having a response does not yet mean that processing uses it, so silent blocks are run until
    // the size reads the 700 samples served above.
    EXPECT_TRUE(run.waitForSize(700));
}

TEST(ConvolutionScene, OnlyTheNewestStoredDownloadIsLoadedAndOnlyOnce)
{
    TemporaryMakerFolders folders;
    const auto folder = ConvolutionProcessor::getDownloadFolder();
    juce::File files[3];
    for (int i = 0; i < 3; ++i)
        files[i] = response(folder.getChildFile("d" + juce::String(i) + ".wav"));

    // Puts a finished download straight into the client's list, so that no service is needed.
    // Callers pass rising times in the order they add, which makes the last answer the newest.
    const auto store = [](ConvolutionProcessor& engine, const juce::File& file, juce::uint32 time) {
        API_Adaptor::Response answer;
        answer.url = juce::URL(file);
        answer.text = file.getFullPathName();
        answer.time = time;
        engine.getWebClient().responses.add(answer);
    };

    ConvolutionProcessor engine;
    for (int i = 0; i < 3; ++i)
        store(engine, files[i], (juce::uint32)(100 + i));
    engine.changeListenerCallback(&engine.getWebClient());
    EXPECT_EQ(engine.getCurrentFile(), files[2]);

    // A later message finds the same answers: nothing is loaded again.
    engine.reset();
    // The reset has cleared the current file, so it would be files[2] again if this call loaded
    // the answer a second time.
    engine.changeListenerCallback(&engine.getWebClient());
    EXPECT_EQ(engine.getCurrentFile(), juce::File());

    // The newest download's file has gone: the walk ends there, older ones stay unloaded.
    ConvolutionProcessor other;
    store(other, files[0], 100);
    store(other, folder.getChildFile("vanished.wav"), 101);
    other.changeListenerCallback(&other.getWebClient());
    EXPECT_EQ(other.getCurrentFile(), juce::File());
    EXPECT_FALSE(other.hasResponse());
}
