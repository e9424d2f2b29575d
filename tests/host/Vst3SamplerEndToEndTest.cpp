// The product's main job through the built VST3 bundle: a host state names an audio file for the first
// sample player, the host restores it, presses "Play 1" and hears the file on "Out"; speed, the deck's fast
// forward and the crossfader act on it; saving and restoring keeps it; bad states never cost the others.
#include "support/Meters.h"
#include "support/ProcessorFixture.h"
#include "support/Signals.h"
#include "support/UniqueTemporaryFolder.h"
#include "support/Vst3Host.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <limits>

namespace
{
// The clip is written at the rate the instances run at, so no rate conversion is needed for its
// 1000 Hz to come out as 1000 Hz at speed 1.
constexpr double rate = 44100.0;
// One block lasts 512 / 44100 = 11.6 ms, the step in which run() rounds its length up.
constexpr int blockSize = 512;
// The wrapper's own section after the plug-in's bytes: 8 zero bytes, no tree, its size and "JUCEPrivateData".
constexpr size_t wrapperSectionSize = 8 + 8 + 15;

// Undoes the XML and base64 envelope of hostStateWith(). A state that is not such XML, or has no
// IComponent child, gives an empty block, which treeOf() then turns into an invalid tree.
juce::MemoryBlock componentOf(const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize())))
        if (auto* child = xml->getChildByName("IComponent"))
            component.fromBase64Encoding(child->getAllSubText());
    return component;
}

// The envelope is well formed whatever the bytes inside are, so damaged bytes get through the
// host's parsing to the plug-in instead of being dropped on the way.
juce::MemoryBlock hostStateWith(const juce::MemoryBlock& component)
{
    juce::XmlElement xml("VST3PluginState");
    xml.createNewChildElement("IComponent")->addTextElement(component.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(xml, hostState);
    return hostState;
}

juce::ValueTree treeOf(const juce::MemoryBlock& hostState)
{
    const auto component = componentOf(hostState);
    // Sizes are unsigned: without this check a component of, say, 10 bytes would give 10 - 31, a
    // huge length, and the read would run past the block.
    if (component.getSize() < wrapperSectionSize)
        return {};
    return juce::ValueTree::readFromData(component.getData(), component.getSize() - wrapperSectionSize);
}

// The inverse of treeOf(). The two zero int64 and the 15 characters, written without a terminator,
// add up to the 31 bytes of wrapperSectionSize; change both together.
juce::MemoryBlock hostStateOf(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    out.writeInt64(0);
    out.writeInt64(0);
    out << "JUCEPrivateData";
    return hostStateWith(out.getMemoryBlock());
}

// Depth first, and the first match wins, the starting node included. An invalid tree has no type
// and no children, so a failed step of a path stays invalid through the steps that follow.
juce::ValueTree findNode(const juce::ValueTree& tree, const juce::String& type)
{
    // Parameter nodes are named after the parameter with blanks taken out or replaced.
    if (tree.getType().toString().removeCharacters(" _") == type.removeCharacters(" _"))
        return tree;
    for (const auto& child : tree)
        if (auto found = findNode(child, type); found.isValid())
            return found;
    return {};
}

// An edit of one property of the state: node is reached by walking the types in turn.
struct Edit
{
    juce::StringArray path;
    juce::String property;
    juce::var value;
};

// Each edit starts again from the root. With the path Sampler0, samplePlayer the second search
// runs only below Sampler0, so another sampler's player of the same type is not hit.
juce::MemoryBlock edited(const juce::MemoryBlock& hostState, const std::vector<Edit>& edits)
{
    auto tree = treeOf(hostState).createCopy();
    for (const auto& e : edits)
    {
        auto node = tree;
        for (const auto& type : e.path)
            node = findNode(node, type);
        EXPECT_TRUE(node.isValid()) << e.path.joinIntoString("/");
        // A ValueTree is a handle to shared data: setting the property on node changes tree
        // itself, which is what gets written out below.
        node.setProperty(e.property, e.value, nullptr);
    }
    return hostStateOf(tree);
}

// A missing node or property reads as an empty string, so an empty result stands for a player that
// holds no file.
juce::String playerPath(const juce::MemoryBlock& hostState, int player)
{
    return findNode(findNode(treeOf(hostState), "Sampler" + juce::String(player)), "samplePlayer")["path"].toString();
}

juce::MemoryBlock stateOf(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation(state);
    return state;
}

// A name that is not found fails the test but does not end it, so callers have to check for null
// before using the result.
juce::AudioProcessorParameter* parameter(juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName(64) == name)
            return p;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

// An amplitude of 0.25 is 20 log10(0.25) = -12.04 dB, the source of the -12 dB the tests expect.
// Ten seconds leave room for the fast forward, which uses up four seconds of the clip in one.
juce::File sineFile(const juce::File& folder)
{
    const auto file = folder.getChildFile("sine1k.wav");
    juce::AudioBuffer<float> audio(2, (int) (10.0 * rate));
    Signals::sine(audio, 1000.0, rate, 0.25f);
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        juce::WavAudioFormat().createWriterFor(stream.get(), rate, 2, 32, {}, 0));
    if (writer != nullptr)
    {
        // A writer that was made owns the stream, so the unique_ptr must let go of it or it would
        // be deleted twice. The writer is destroyed on return, which completes the file before
        // anyone loads it.
        stream.release();
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    }
    return file;
}

using Meters::dominantFrequency;
using Meters::peakDb;

// One hosted instance with its fixture.
struct Hosted
{
    // ASSERT macros cannot be used in a constructor, so a failure is only recorded here and each
    // test must check ok() before it touches the instance.
    Hosted()
    {
        juce::String error;
        instance = Vst3Host::createInstance(rate, blockSize, error);
        EXPECT_NE(instance, nullptr) << error;
        if (instance != nullptr)
        {
            fixture = std::make_unique<ProcessorFixture>(*instance);
            EXPECT_TRUE(fixture->prepare(rate, blockSize));
        }
    }

    bool ok() const { return instance != nullptr && fixture != nullptr; }

    // Channel 0 of "Out" over the given time; messages are delivered between blocks.
    std::vector<float> run(double seconds)
    {
        std::vector<float> out;
        // Rounded up to whole blocks: 1.0 s is 86.13 blocks, so 87 are run and 44544 samples come
        // back.
        const int blocks = (int) std::ceil(seconds * rate / blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            fixture->processBlocks(1, {}, [&](const juce::AudioBuffer<float>& block, const juce::MidiBuffer&, int) {
                out.insert(out.end(), block.getReadPointer(0), block.getReadPointer(0) + block.getNumSamples());
                health += Meters::health(block);
            });
            if (b % 8 == 0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        }
        return out;
    }

    // Restores the state and runs until every named player holds its file again (false after timeoutMs).
    // The files load on the bundle's threads: under a sanitizer on a busy machine that has taken over 5 s.
    bool restore(const juce::MemoryBlock& state, const std::vector<std::pair<int, juce::String>>& expected,
                 int timeoutMs = 60000)
    {
        instance->setStateInformation(state.getData(), (int) state.getSize());
        // The state saved while a load runs is the one being loaded: the paths must hold for a while.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        // Forty passes in a row must show the expected paths, and one mismatch starts the count
        // again. At about 5 ms of messages per pass that is some 200 ms of holding. An empty
        // expected path demands that the player holds no file.
        for (int holding = 0; holding < 40;)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
            fixture->processBlocks(1);
            const auto saved = stateOf(*instance);
            bool all = true;
            for (const auto& [player, path] : expected)
                all = all && playerPath(saved, player) == path;
            holding = all ? holding + 1 : 0;
            if (juce::Time::getMillisecondCounter() > end)
                return false;
        }
        return true;
    }

    void set(const juce::String& name, float normalised)
    {
        if (auto* p = parameter(*instance, name))
            p->setValueNotifyingHost(normalised);
    }

    // "Play n" pressed, then the tone for a second.
    std::vector<float> press(const juce::String& name, double seconds = 1.0)
    {
        set(name, 1.0f);
        // The parameter goes back to 0 only after the last block, so the end of the returned audio
        // is still the pressed state and can be measured. The release is not rendered here: a
        // caller that needs it processed must run further blocks.
        auto out = run(seconds);
        set(name, 0.0f);
        return out;
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    // Declared after the instance it refers to, so that it is destroyed first.
    std::unique_ptr<ProcessorFixture> fixture;
    // Adds up over every block that goes through run(); the blocks restore() processes while it
    // waits are not counted.
    Meters::SampleHealth health;
};

struct Vst3SamplerEndToEnd : ::testing::Test
{
    Vst3SamplerEndToEnd()
    {
        // The folder already exists here, as its member initialiser runs before the constructor's
        // body. The state is taken from an untouched instance, which is gone again before the test
        // makes its own.
        file = sineFile(folder);
        Hosted source;
        if (source.ok())
            fresh = stateOf(*source.instance);
    }
    ~Vst3SamplerEndToEnd() override { folder.deleteRecursively(); }

    juce::MemoryBlock naming(std::vector<Edit> more = {}) const
    {
        // The file's path goes in first, so an edit in more that sets the same property overrides
        // it.
        more.insert(more.begin(), { { "Sampler0", "samplePlayer" }, "path", file.getFullPathName() });
        return edited(fresh, more);
    }

    juce::File folder = UniqueTemporaryFolder::create("vst3-end-to-end");
    juce::File file;
    juce::MemoryBlock fresh;
};
} // namespace

TEST_F(Vst3SamplerEndToEnd, ARestoredFilePlaysOnPlay1AtItsLevelSpeedAndCrossfade)
{
    Hosted host;
    ASSERT_TRUE(host.ok());
    ASSERT_TRUE(host.restore(naming(), { { 0, file.getFullPathName() } }));

    auto out = host.press("Play 1");
    auto [frequency, bin] = dominantFrequency(out, rate);
    EXPECT_NEAR(frequency, 1000.0, bin);
    // Only the last 8192 samples, about 186 ms, count for the level, which leaves out the start of
    // the sound.
    EXPECT_NEAR(peakDb(out, out.size() - 8192), -12.0, 0.3);

    // The crossfader closes the deck within 10 ms and opens it again.
    host.set("Play 1", 1.0f);
    host.run(0.2);
    // "Play 1" stays at 1 through both moves, so the silence can only come from the crossfader and
    // not from a release.
    host.set("Crossfade", 1.0f);
    out = host.run(0.2);
    EXPECT_LT(peakDb(out, (size_t) (0.01 * rate)), -120.0);
    host.set("Crossfade", 0.5f);
    out = host.run(0.3);
    std::tie(frequency, bin) = dominantFrequency(out, rate);
    EXPECT_NEAR(frequency, 1000.0, bin);
    EXPECT_NEAR(peakDb(out, out.size() - 8192), -12.0, 0.3);
    host.set("Play 1", 0.0f);
    EXPECT_TRUE(host.health.allClean());
}

TEST_F(Vst3SamplerEndToEnd, TheStatesSpeedAndTheDecksFastForwardReachTheTone)
{
    struct Case
    {
        const char* what;
        std::vector<Edit> edits;
        double frequency, scratch;
    };
    // Speed -12 halves the tone to 500 Hz while "Scratch" stays at 1, as only the sampler slows
    // down. FF speeds up the deck itself, so the tone and "Scratch" both go up by four.
    const Case cases[] = {
        { "Speed -12 without sync lock",
          { { { "Sampler0", "Speed" }, "value", -12.0 }, { { "Sampler0", "Sync Lock" }, "value", 0.0 } },
          500.0,
          1.0 },
        { "the deck's FF", { { { "Turntable0", "FF" }, "value", 1.0 } }, 4000.0, 4.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Hosted host;
        ASSERT_TRUE(host.ok());
        ASSERT_TRUE(host.restore(naming(c.edits), { { 0, file.getFullPathName() } }));
        const auto out = host.press("Play 1");
        const auto [frequency, bin] = dominantFrequency(out, rate);
        EXPECT_NEAR(frequency, c.frequency, bin);
        auto* scratch = parameter(*host.instance, "Scratch");
        ASSERT_NE(scratch, nullptr);
        // The parameter's value is normalised, so the speed is read from the number at the start
        // of its text.
        EXPECT_NEAR(scratch->getText(scratch->getValue(), 64).getDoubleValue(), c.scratch, 0.05);
    }
}

TEST_F(Vst3SamplerEndToEnd, ASavedStatePlaysTheSameInASecondInstanceAndSavesTheSameBytes)
{
    // The extra second processes the release of "Play 1" before the state is taken. Both instances
    // go through the same press and wait, without which their bytes could not be compared.
    auto settle = [](Hosted& host) {
        host.run(1.0);
        return stateOf(*host.instance);
    };
    juce::MemoryBlock first;
    {
        Hosted host;
        ASSERT_TRUE(host.ok());
        ASSERT_TRUE(host.restore(naming(), { { 0, file.getFullPathName() } }));
        host.press("Play 1");
        first = settle(host);
    }
    Hosted second;
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(second.restore(first, { { 0, file.getFullPathName() } }));
    const auto out = second.press("Play 1");
    const auto [frequency, bin] = dominantFrequency(out, rate);
    EXPECT_NEAR(frequency, 1000.0, bin);
    EXPECT_NEAR(peakDb(out, out.size() - 8192), -12.0, 0.3);
    EXPECT_EQ(componentOf(settle(second)), componentOf(first));
}

TEST_F(Vst3SamplerEndToEnd, BadStatesLoadWithoutHarmAndTheOtherPlayersPlayOn)
{
    Hosted host;
    ASSERT_TRUE(host.ok());
    const auto good = naming({ { { "Sampler1", "samplePlayer" }, "path", file.getFullPathName() } });

    // Chunks the harness damages.
    std::vector<std::pair<juce::String, juce::MemoryBlock>> damaged;
    const auto component = componentOf(good);
    damaged.emplace_back("empty", juce::MemoryBlock());
    // The last length cuts a single byte, which falls in the wrapper's section and leaves the
    // tree's own bytes whole.
    for (auto length : { size_t(1), component.getSize() / 3, component.getSize() / 2, component.getSize() - 1 })
        damaged.emplace_back("truncated to " + juce::String((int) length),
                             juce::MemoryBlock(component.getData(), length));
    // A fixed seed gives the same garbage on every run, so a failure can be repeated. The noise
    // file below draws from the same sequence.
    juce::Random random(23);
    for (int i = 0; i < 10; ++i)
    {
        juce::MemoryBlock garbage((size_t) (1 + random.nextInt(300)));
        random.fillBitsRandomly(garbage.getData(), garbage.getSize());
        damaged.emplace_back("garbage " + juce::String(i), garbage);
    }
    // Nothing is asserted per chunk: the instance has to survive them all, and the health check
    // and the good states further down show whether it did.
    for (const auto& [what, bytes] : damaged)
    {
        SCOPED_TRACE(what);
        const auto state = hostStateWith(bytes);
        host.instance->setStateInformation(state.getData(), (int) state.getSize());
        host.run(0.05);
    }

    // Good states whose first player names something that is no audio file.
    const auto noise = folder.getChildFile("noise.wav");
    {
        juce::MemoryBlock bytes(4096);
        random.fillBitsRandomly(bytes.getData(), bytes.getSize());
        noise.replaceWithData(bytes.getData(), bytes.getSize());
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<const char*, Edit> bad[] = {
        { "a missing file",
          { { "Sampler0", "samplePlayer" }, "path", folder.getChildFile("gone.wav").getFullPathName() } },
        { "a folder", { { "Sampler0", "samplePlayer" }, "path", folder.getFullPathName() } },
        { "random bytes named .wav", { { "Sampler0", "samplePlayer" }, "path", noise.getFullPathName() } },
        { "a 10,000-character path",
          { { "Sampler0", "samplePlayer" }, "path", "/" + juce::String::repeatedString("a", 9999) } },
        { "a NaN cue", { { "Sampler0", "samplePlayer" }, "playPoint0", nan } },
    };
    for (const auto& [what, edit] : bad)
    {
        SCOPED_TRACE(what);
        // Only the NaN cue leaves the file name intact, so there player 0 must keep its file; in
        // the other cases its path must come back empty. The label is compared here, so it must be
        // changed in both places.
        const bool playable = juce::String(what) == "a NaN cue";
        ASSERT_TRUE(host.restore(edited(good, { edit }), { { 0, playable ? file.getFullPathName() : juce::String() },
                                                           { 1, file.getFullPathName() } }));
        const auto out = host.press("Play 2", 0.5);
        EXPECT_NEAR(peakDb(out, out.size() - 8192), -12.0, 0.3) << "the second player plays on";
        // Lets the release of "Play 2" be processed before the next state is restored.
        host.run(0.1);
    }
    EXPECT_TRUE(host.health.allClean());

    // The good state still loads afterwards.
    ASSERT_TRUE(host.restore(good, { { 0, file.getFullPathName() }, { 1, file.getFullPathName() } }));
}
