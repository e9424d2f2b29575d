// A player's scene node, its settings node, the file of an unsaved recording and untrusted scene values.
#include "sampler/player/SamplerTestKit.h"

#include "framework/util/Folders.h"
#include "support/LoopbackWebService.h"

#include <limits>

namespace
{
// Counts change messages for as long as it lives. JUCE delivers them later on the message thread,
// so the count moves only while the message loop runs. The broadcaster has to outlive the counter,
// whose destructor unregisters from it.
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter(juce::ChangeBroadcaster& b) : broadcaster(b) { broadcaster.addChangeListener(this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener(this); }
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

// Builds a scene that holds only the given properties, so whatever a test leaves out reaches
// loadScene as a missing key. The node shares its data with the parent's child, and setting
// properties on it fills the returned tree.
juce::ValueTree sceneWith(std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree parent("Sampler0");
    auto node = parent.getOrCreateChildWithName("samplePlayer", nullptr);
    for (const auto& [key, value] : properties)
        node.setProperty(key, value, nullptr);
    return parent;
}

// Signs a user in for the web client and the shared data while it lives.
struct SignedIn
{
    SignedIn(MySharedData& s, int id) : shared(s)
    {
        shared.getUserData().setProperty("id", id, nullptr);
        API_Adaptor::setUserData(juce::ValueTree("userData").setProperty("id", id, nullptr));
    }
    // The web client's user data is static and outlasts the test, so it is replaced by an empty
    // tree. Otherwise later tests would run as this user.
    ~SignedIn()
    {
        shared.getUserData().removeProperty("id", nullptr);
        API_Adaptor::setUserData(juce::ValueTree("userData"));
    }
    MySharedData& shared;
};
} // namespace

using SamplerScene = SamplerTest;

// Pins the node of a player nobody has touched. The cues start an eighth of the clip apart, play
// mode 1 is OneShot, and the path is empty because there is no clip to save.
TEST_F(SamplerScene, AnUnlinkedPlayerWritesItsModeCuesLoopPointsAndEntranceTypes)
{
    juce::ValueTree parent("Sampler0");
    player.saveScene(parent);
    const auto node = parent.getChildWithName("samplePlayer");
    ASSERT_TRUE(node.isValid());
    EXPECT_EQ((int) node["playMode"], 1);
    EXPECT_EQ((int) node["linkedTT"], 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ((double) node["playPoint" + juce::String(i)], i / 8.0) << i;
    EXPECT_TRUE(node.hasProperty("loopPoint1"));
    EXPECT_TRUE(node.hasProperty("loopPoint0"));
    EXPECT_EQ((int) node["entranceType"], 1);
    EXPECT_FALSE((bool) node["soloEntranceType"]);
    EXPECT_EQ((int) node["tempoEntranceType"], 1);
    EXPECT_EQ(node["path"].toString(), "");
    EXPECT_TRUE(node.getChildWithName("effectsChain").isValid());

    // The cues are written from the last down to the first, then "Out" before "In".
    juce::StringArray order;
    // A ValueTree keeps its properties in the order they were first set, so the indices below show
    // the order of writing.
    for (int i = 0; i < node.getNumProperties(); ++i)
        order.add(node.getPropertyName(i).toString());
    EXPECT_LT(order.indexOf("playPoint7"), order.indexOf("playPoint0"));
    EXPECT_LT(order.indexOf("loopPoint1"), order.indexOf("loopPoint0"));
}

TEST_F(SamplerScene, CuesKeepTheirSampleInALongTrackAndOlderScenesStillLoad)
{
    // A cue on sample 12 345 679 of six minutes at 88.2 kHz, a place a float fraction misses.
    const double fraction = 12345679.0 / 31752000.0;
    // Checks the premise: if a float could hold this place, the test would prove nothing.
    ASSERT_NE((double) (float) fraction * 31752000.0, 12345679.0);
    player.getCues().setCuePoint(2, fraction);
    juce::ValueTree parent("Sampler0");
    player.saveScene(parent);

    // Written as a double, the type scenes always held (an older build reads it into a float).
    const auto stored = parent.getChildWithName("samplePlayer")["playPoint2"];
    EXPECT_TRUE(stored.isDouble());
    EXPECT_EQ((double) stored, fraction);

    // Goes through the binary form, as a file would, and moves the cue to 0.5 in between, so that
    // only a real load can bring the value back.
    juce::MemoryOutputStream bytes;
    parent.writeToStream(bytes);
    player.getCues().setCuePoint(2, 0.5);
    player.loadScene(juce::ValueTree::readFromData(bytes.getData(), bytes.getDataSize()));
    EXPECT_EQ(player.getCues().getCuePoint(2), fraction);

    // A cue an older build wrote from its float.
    player.loadScene(sceneWith({ { "playPoint2", (double) 0.3f } }));
    EXPECT_EQ(player.getCues().getCuePoint(2), (double) 0.3f);
}

// Two sets of cue defaults meet here. A new player's cues stand at i / 8, while a bad value on
// load gives i / 4 below cue 4 and empty from there on. Cue 1 therefore goes from 0.125 to 0.25 on
// NaN, and the missing cue 7 keeps its 0.875.
TEST_F(SamplerScene, UntrustedCuesModesAndLoopPointsLoadAsTheirDefaults)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The mode and loop points are moved off their defaults, so that a kept value can be told from
    // a reset one.
    player.setPlayMode(SamplePlayer::Gated);
    player.getLoopPoint(0)->setParamValue(0.3f);
    player.getLoopPoint(1)->setParamValue(0.6f);
    player.loadScene(sceneWith({ { "playPoint2", -1.0 },
                                 { "playPoint6", -1.0 },
                                 { "playPoint1", nan },
                                 { "playPoint5", 7.5 },
                                 { "playPoint3", 0.9 },
                                 { "playMode", 9 } }));
    auto& cues = player.getCues();
    EXPECT_FLOAT_EQ(cues.getCuePoint(2), 0.5f) << "an empty cue below 4 takes its quarter";
    EXPECT_FLOAT_EQ(cues.getCuePoint(6), -1.0f) << "cues from 4 stay empty";
    EXPECT_FLOAT_EQ(cues.getCuePoint(1), 0.25f) << "NaN loads the default";
    EXPECT_FLOAT_EQ(cues.getCuePoint(5), -1.0f) << "outside 0..1 loads the default";
    EXPECT_FLOAT_EQ(cues.getCuePoint(3), 0.9f);
    EXPECT_FLOAT_EQ(cues.getCuePoint(7), 0.875f) << "a missing key keeps the cue";
    EXPECT_EQ(player.getPlayMode(), SamplePlayer::Gated) << "a mode outside 0..3 keeps the current one";
    EXPECT_FLOAT_EQ(player.getLoopPoint(0)->getParamValue(), 0.0f) << "missing loop points load 0";
    EXPECT_FLOAT_EQ(player.getLoopPoint(1)->getParamValue(), 0.0f);

    player.loadScene(sceneWith({ { "playMode", 0 },
                                 { "loopPoint0", nan },
                                 { "loopPoint1", 0.75 },
                                 { "soloEntranceType", true },
                                 { "entranceType", 2 } }));
    EXPECT_EQ(player.getPlayMode(), SamplePlayer::Loop);
    EXPECT_FLOAT_EQ(player.getLoopPoint(0)->getParamValue(), 0.0f);
    EXPECT_FLOAT_EQ(player.getLoopPoint(1)->getParamValue(), 0.75f);
    // The entrance types are checked through a second save, which also shows that they survive a
    // load and save together.
    juce::ValueTree saved("Sampler0");
    player.saveScene(saved);
    EXPECT_TRUE((bool) saved.getChildWithName("samplePlayer")["soloEntranceType"]);
    EXPECT_EQ((int) saved.getChildWithName("samplePlayer")["entranceType"], 2);
}

// First loads a scene without an output node, which must leave the -6 dB alone, then one where a
// separate AudioNode has written its own node below samplePlayer, which must replace it.
TEST_F(SamplerScene, TheOutputNodeLoadsFromTheSceneOnlyWhenTheSceneHoldsIt)
{
    auto& out = player.getOutputNode();
    out.volume.setParamValue(-6.0f);
    player.loadScene(sceneWith({}));
    EXPECT_FLOAT_EQ(out.volume.getParamValue(), -6.0f) << "the framework's outNode values stand";

    AudioNode older("out");
    older.volume.setParamValue(-12.0f);
    auto parent = sceneWith({});
    older.saveScene(parent.getChildWithName("samplePlayer"));
    player.loadScene(parent);
    EXPECT_FLOAT_EQ(out.volume.getParamValue(), -12.0f) << "an older file's node is read";
}

// The exit request is already standing when loadScene begins. The old clip is gone by then, but
// the mode in the scene, 0, is not applied and no listener is told.
TEST_F(SamplerScene, ALoadAskedToExitLeavesAnEmptyClipAndSendsNoChange)
{
    load(steps(1000, { { 0, 0.5f } }));
    // Delivers the change messages of the load above before the counter is attached, so that they
    // are not counted.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    ChangeCounter changes(player);
    const auto file = folders.getRoot().getChildFile("never.wav");

    struct Loader : juce::Thread
    {
        Loader(SamplePlayer& p, juce::ValueTree t) : juce::Thread("scene"), player(p), tree(t) {}
        void run() override
        {
            // Set from inside run, because startThread clears the flag and an earlier request
            // would be lost.
            signalThreadShouldExit();
            player.loadScene(tree);
        }
        SamplePlayer& player;
        juce::ValueTree tree;
    } loader(player, sceneWith({ { "playMode", 0 }, { "path", file.getFullPathName() } }));
    loader.startThread();
    ASSERT_TRUE(loader.waitForThreadToExit(5000));
    // Gives a wrongly sent change time to arrive, since it would come through the message loop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);

    EXPECT_FALSE(player.hasSamples());
    EXPECT_EQ(player.getPlayMode(), SamplePlayer::OneShot) << "nothing past the clip was touched";
    EXPECT_EQ(changes.count, 0);
}

// Presses can wait in two places: the parameter's value and its queue of real-time points. Both
// are filled here, and the load has to leave the values at 0 and the queues empty, or the next
// block would start the clip.
TEST_F(SamplerScene, ASceneLoadPressesNoPad)
{
    for (int i : { (int) SamplePlayer::launchParam, (int) SamplePlayer::playParam, (int) SamplePlayer::firstCueParam })
        player.getMidiParam(i)->getParam()->addRealTimePoint(1.0f, 10.0f);
    player.getMidiParam(SamplePlayer::launchParam)->setParamValue(1.0f);
    player.loadScene(sceneWith({}));
    for (int i : { (int) SamplePlayer::launchParam, (int) SamplePlayer::playParam, (int) SamplePlayer::firstCueParam })
    {
        EXPECT_EQ(player.getParamValue(i), 0.0f) << i;
        EXPECT_EQ(player.getMidiParam(i)->getParam()->getNumRealTimePoints(), 0) << i;
    }
}

// Index 2 gives the node name samplePlayer2, which keeps several players apart in one settings
// tree. Loading finds that node and adds no other.
TEST_F(SamplerScene, TheSettingsNodeIsNamedAfterTheIndex)
{
    player.setIndex(2);
    juce::ValueTree settings("settings");
    player.saveSettings(settings);
    EXPECT_TRUE(settings.getChildWithName("samplePlayer2").isValid());
    EXPECT_EQ(settings.getNumChildren(), 1);
    player.loadSettings(settings);
    EXPECT_EQ(settings.getNumChildren(), 1);
}

//==== An unsaved recording ===========================================================================
TEST_F(SamplerScene, AnUnsavedRecordingIsWrittenInsideMediaWhateverItsNames)
{
    // An empty pack or title leaves the metadata without that property.
    struct Case
    {
        juce::String pack, title, expected;
    };
    // The first folder is the user's id, -1 with nobody signed in. Slashes are removed and the
    // extension is replaced: "../../x" becomes "....x" and then "....wav", a plain name that
    // climbs nowhere. Names of dots alone fall back to User and untitled.
    const Case cases[] = {
        { {}, {}, "-1/User/untitled.wav" },
        { "..", ".", "-1/User/untitled.wav" },
        { "My Pack", "../../x", "-1/My Pack/....wav" },
        { "a/b", "take one.aif", "-1/ab/take one.wav" },
    };
    for (const auto& c : cases)
    {
        // Each case needs a clip without a file, since saving the scene gives the clip one.
        player.clear();
        load(steps(2000, { { 0, 0.25f } }));
        if (c.pack.isNotEmpty())
            player.getCurrentMetadata().setProperty("pack", c.pack, nullptr);
        if (c.title.isNotEmpty())
            player.getCurrentMetadata().setProperty("title", c.title, nullptr);
        const auto expected = mediaDirectory().getChildFile(c.expected);
        EXPECT_EQ(player.getUnsavedRecordingFile(), expected) << c.title;

        // Saving the scene is what writes the audio. Afterwards the clip and the scene both point
        // to the new file.
        juce::ValueTree parent("Sampler0");
        player.saveScene(parent);
        EXPECT_TRUE(expected.existsAsFile()) << c.title;
        EXPECT_TRUE(expected.isAChildOf(mediaDirectory()));
        EXPECT_EQ(player.getClip().getFile(), expected);
        EXPECT_EQ(parent.getChildWithName("samplePlayer")["path"].toString(), expected.getFullPathName());
    }
}

TEST_F(SamplerScene, ASignedInSaveQueuesItsUploadAndNeverWaitsForTheService)
{
    LoopbackWebService service;
    // With the reply held back, a save that waited for the service would overrun the 2000 ms limit
    // below.
    service.setReply("clip/upload_audio/", LoopbackWebService::Reply::held(20000));
    SignedIn user(player.getSharedData(), 42);
    load(steps(2000, { { 0, 0.25f } }));

    const auto start = juce::Time::getMillisecondCounter();
    juce::ValueTree parent("Sampler0");
    player.saveScene(parent);
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 2000u);
    // The signed-in id takes the place of -1 in the path, and the file is there before any upload
    // is answered.
    EXPECT_TRUE(mediaDirectory().getChildFile("42/User/untitled.wav").existsAsFile());

    // The request arrives only after saveScene has returned, so messages are pumped until the
    // service has seen it.
    ASSERT_TRUE(pumpMessagesUntil([&] { return service.count("clip/upload_audio/") == 1; }));
    const auto request = service.getRequests("clip/upload_audio/").front();
    EXPECT_EQ(request.field("user_id"), "42");
    EXPECT_EQ(request.field("pack"), "User");
    ASSERT_EQ(request.files.size(), 1u);
    EXPECT_EQ(request.files.front().name, "audio_file");
    // The reply is let go before the client shuts down, so that no upload is still waiting for it.
    service.releaseHeld();
    player.getWebClient().shutDown();
}
