/*
 * Builds plug-in states in this process, restores them into the built bundle and records what the
 * bundle plays. A state is made by loading a clip and an effect into an in-process processor, then
 * wrapped the way JUCE's host expects before it is restored. A fixture drives the restored
 * instance block by block, and the message loop is pumped after each recorded block so loading can
 * go on. Since loading finishes at no fixed time, starting and level measuring repeat until the
 * output shows the result or a limit is reached. The fixture refers to the instance and must be
 * destroyed before it.
 */
#include "support/Vst3SlotRun.h"

#include "support/Meters.h"
#include "support/MessagePump.h"
#include "support/UniqueTemporaryFolder.h"
#include "support/Vst3Host.h"

#include <gtest/gtest.h>

#include "framework/fx/KnownPlugins.h"
#include "sampler/player/SamplePlayer.h"
#include "turntable/VantorelProcessor.h"

#include <algorithm>
#include <cmath>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace Vst3SlotRun
{
namespace
{
void pump(int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

// JUCE's VST3 host keeps a plug-in's state as base64 of its component state inside XML.
juce::MemoryBlock hostStateWithComponent(const juce::MemoryBlock& component)
{
    // Both element names and JUCE's own base64 form must match what its VST3 host looks for when
    // it restores a state.
    juce::XmlElement xml("VST3PluginState");
    xml.createNewChildElement("IComponent")->addTextElement(component.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(xml, hostState);
    return hostState;
}

// Searches by name, so it does not depend on the parameter order. The result belongs to the
// instance and is null when the name is missing.
juce::AudioProcessorParameter* playParameter(juce::AudioPluginInstance& instance)
{
    for (auto* p : instance.getParameters())
        if (p->getName(100) == "Play 1")
            return p;
    return nullptr;
}
} // namespace

// Any failure returns an empty block with the reason in error, so callers can tell it by the size.
// The clip and the effect are loaded completely before the state is taken.
juce::MemoryBlock stateWithEffect(int type, const Configure& configure, const juce::File& clip, juce::String& error)
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto* main = dynamic_cast<VantorelProcessor*>(processor.get());
    if (main == nullptr || main->getEffectsHost() == nullptr)
    {
        error = "the main processor has no master chain";
        return {};
    }

    // The state names the file; the restored instance loads it at its own rate.
    if (clip != juce::File())
    {
        auto* player = main->getSampler(0);
        player->loadAudio(clip);
        pumpMessagesUntil([player] { return ! player->getClip().isThreadRunning(); }, 30000);
        // The result of the wait is not used: what decides is whether the clip holds the wanted
        // file afterwards, which covers a timeout and a failed load alike.
        if (player->getClip().getFile() != clip)
        {
            error = "sampler 0 did not take " + clip.getFullPathName();
            return {};
        }
    }

    if (type != 0)
    {
        // This instance serves to obtain the type's description; the effect that ends up in the
        // state is the one the slot loads itself.
        const std::unique_ptr<InternalPlugin> probe(InternalPlugin::CreatePluginInstance(type));
        if (probe == nullptr)
        {
            error = "no built-in effect of type " + juce::String(type);
            return {};
        }
        // The known list's description, or the identifier's fallback for a type the list does not offer.
        const auto identifier = probe->getPluginDescription().createIdentifierString();
        auto description = KnownPlugins::findType(identifier);
        const auto wanted = description != nullptr ? *description : probe->getPluginDescription();

        auto slot = main->getEffectsHost()->getPluginRef(0);
        slot->loadPlugin(wanted, true);
        pumpMessagesUntil([&slot] { return slot->isLoaded(); }, 30000);
        // The loaded flag is asked again because the wait may have run out. A timeout and an
        // effect that is not a built-in both end in the same error.
        auto* effect = slot->isLoaded() ? dynamic_cast<InternalPlugin*>(slot->getEffect()->getInstance()) : nullptr;
        if (effect == nullptr)
        {
            error = "slot 0 did not load type " + juce::String(type);
            return {};
        }
        // An empty std::function throws when called, so callers may pass none to keep the effect's
        // defaults.
        if (configure)
            configure(*effect);
        pump(20); // parameter change messages
    }

    juce::MemoryBlock state;
    processor->getStateInformation(state);
    return state;
}

juce::MemoryBlock stateWithEffect(int type, const Configure& configure, juce::String& error)
{
    return stateWithEffect(type, configure, juce::File(), error);
}

std::unique_ptr<juce::AudioPluginInstance> restore(const juce::MemoryBlock& componentState, double sampleRate,
                                                   int blockSize, juce::String& error)
{
    // The instance comes back before any fixture has prepared it, and the clip and effects may
    // still be loading.
    auto instance = Vst3Host::createInstance(sampleRate, blockSize, error);
    if (instance == nullptr)
        return nullptr;
    const auto hostState = hostStateWithComponent(componentState);
    // The instance expects the wrapped form, not the bare component state that stateWithEffect
    // returns.
    instance->setStateInformation(hostState.getData(), (int) hostState.getSize());
    return instance;
}

bool startPlayer(ProcessorFixture& fixture, juce::AudioPluginInstance& instance)
{
    auto* play = playParameter(instance);
    if (play == nullptr)
        return false;

    // The clip loads on the bundle's own threads: on a busy machine that takes seconds, so the wait is
    // bounded by time, not by a count of tries.
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 30000.0;
    // One turn is 25 blocks: 8 before the press, 1 with it held and 16 to listen, about 267 ms of
    // audio at 48 kHz and 512 samples. The clock is checked between turns, so a turn that has
    // begun is finished.
    while (juce::Time::getMillisecondCounterHiRes() < giveUpAt)
    {
        run(fixture, 8, {});
        play->setValue(1.0f);
        // The press needs a block of its own; released before it, the bundle could miss the change
        // to 1.
        run(fixture, 1, {});
        play->setValue(0.0f);
        const auto y = run(fixture, 16, {});
        if (std::any_of(y.begin(), y.end(), [](float v) { return std::abs(v) > 2.0e-3f; }))
            return true;
    }
    return false;
}

namespace
{
// A restored bundle whose sampler 0 has started and run for a while; null (with a test failure) otherwise.
std::unique_ptr<juce::AudioPluginInstance> restoredAndPlaying(const juce::MemoryBlock& state, double sampleRate,
                                                              int blockSize, std::unique_ptr<ProcessorFixture>& fixture)
{
    // The fixture goes out through the reference and the instance through the return value, so the
    // caller has to drop the fixture first.
    juce::String error;
    auto instance = restore(state, sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        ADD_FAILURE() << error;
        return nullptr;
    }
    fixture = std::make_unique<ProcessorFixture>(*instance);
    EXPECT_TRUE(fixture->prepare(sampleRate, blockSize));
    fixture->getPlayHead().bpm = 120.0;
    if (! startPlayer(*fixture, *instance))
    {
        ADD_FAILURE() << "the bundle's sampler never played";
        // The local instance is destroyed on return, so the fixture that refers to it has to go
        // now.
        fixture.reset();
        return nullptr;
    }
    // These 60 blocks are thrown away to keep the start of playback out of later measurements.
    run(*fixture, 60, {});
    return instance;
}
} // namespace

double playingLevelDb(const juce::MemoryBlock& state, double sampleRate, int blockSize)
{
    std::unique_ptr<ProcessorFixture> fixture;
    auto instance = restoredAndPlaying(state, sampleRate, blockSize, fixture);
    if (instance == nullptr)
        return 0.0;
    // The chain's effects load on the bundle's threads too, later on a busy machine: the level is taken once
    // two stretches in a row agree.
    double level = Meters::meanPowerDb(run(*fixture, 40, {}));
    // Levels of -18.0, -15.2 and -15.15 dB end the loop at the third, since the last two differ by
    // 0.05. Without agreement the level of the 20th further stretch is returned.
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        const double next = Meters::meanPowerDb(run(*fixture, 40, {}));
        const bool agree = std::abs(next - level) < 0.1;
        level = next;
        if (agree)
            break;
    }
    // Locals are destroyed in reverse order, which would take the instance before the fixture,
    // hence the explicit reset.
    fixture.reset();
    return level;
}

double playingLevelDb(const juce::MemoryBlock& state, double sampleRate, int blockSize, double expectedDb)
{
    std::unique_ptr<ProcessorFixture> fixture;
    auto instance = restoredAndPlaying(state, sampleRate, blockSize, fixture);
    if (instance == nullptr)
        return 0.0;
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 20000.0;
    double level = Meters::meanPowerDb(run(*fixture, 40, {}));
    // With -12 expected, a stretch at -18 is measured again and one at -12.6 is accepted.
    // Comparing with the target, not the previous stretch, keeps a steady level without the effect
    // from ending the wait.
    while (std::abs(level - expectedDb) > 1.0 && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
        level = Meters::meanPowerDb(run(*fixture, 40, {}));
    fixture.reset();
    return level;
}

juce::int64 restartPlayer(ProcessorFixture& fixture, juce::AudioPluginInstance& instance)
{
    auto* play = playParameter(instance);
    if (play == nullptr)
        return -1;
    // The host hands a parameter change to the bundle with its next block, at that block's first sample.
    const auto at = fixture.getPlayHead().timeInSamples;
    play->setValue(1.0f);
    run(fixture, 1, {});
    // Released after the block has run, so a later press is again a change from 0 to 1.
    play->setValue(0.0f);
    return at;
}

Playing startWithEffect(int type, const Configure& configure, const juce::File& clip, double sampleRate, int blockSize)
{
    Playing playing;
    juce::String error;
    const auto state = stateWithEffect(type, configure, clip, error);
    // The expectation does not leave the function: an empty state is reported here, and the
    // restore is still tried.
    EXPECT_GT(state.getSize(), 0u) << error;
    playing.instance = restore(state, sampleRate, blockSize, error);
    EXPECT_NE(playing.instance, nullptr) << error;
    if (playing.instance == nullptr)
        return playing;
    playing.fixture = std::make_unique<ProcessorFixture>(*playing.instance);
    EXPECT_TRUE(playing.fixture->prepare(sampleRate, blockSize));
    playing.fixture->getPlayHead().bpm = 120.0;
    // If the player never sounds, the failure is recorded but instance and fixture are both
    // returned.
    EXPECT_TRUE(startPlayer(*playing.fixture, *playing.instance)) << "sampler 0 never played its file";
    return playing;
}

juce::File clipFile(const juce::String& name, double sampleRate, double seconds,
                    const std::function<void(juce::AudioBuffer<float>&)>& write)
{
    // One folder for the process, removed when it ends.
    static const struct Folder
    {
        juce::File folder = UniqueTemporaryFolder::create("vantorel-slot-run");
        ~Folder() { folder.deleteRecursively(); }
    } files;
    const auto file = files.folder.getChildFile(name);
    // The name alone identifies a clip. Once the file exists, rate, length and write are ignored,
    // so different signals need different names.
    if (file.existsAsFile())
        return file;

    // JUCE leaves a new buffer's samples undefined, so write has to set each one in both channels.
    juce::AudioBuffer<float> audio(2, (int) (seconds * sampleRate));
    write(audio);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), sampleRate, 2, 24, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
        return {};
    return file;
}

namespace
{
void collect(ProcessorFixture& fixture, int blocks, const Fill& fill, std::vector<float>* const* channels,
             int numChannels)
{
    // Samples are appended to what the vectors already hold; the reservation avoids repeated
    // growth while blocks arrive.
    for (int c = 0; c < numChannels; ++c)
        channels[c]->reserve((size_t) (blocks * fixture.getBlockSize()));
    fixture.processBlocks(blocks, fill, [&](const juce::AudioBuffer<float>& block, const juce::MidiBuffer&, int) {
        for (int c = 0; c < numChannels; ++c)
        {
            // A channel the block lacks is replaced by its last one: for a mono block, channel 1
            // becomes min(1, 0) = 0, so both outputs get the same signal.
            const float* x = block.getReadPointer(juce::jmin(c, block.getNumChannels() - 1));
            channels[c]->insert(channels[c]->end(), x, x + block.getNumSamples());
        }
        pump(1);
    });
}
} // namespace

std::vector<float> run(ProcessorFixture& fixture, int blocks, const Fill& fill)
{
    std::vector<float> out;
    std::vector<float>* channels[] = { &out };
    collect(fixture, blocks, fill, channels, 1);
    return out;
}

Stereo runStereo(ProcessorFixture& fixture, int blocks, const Fill& fill)
{
    Stereo out;
    std::vector<float>* channels[] = { &out.left, &out.right };
    collect(fixture, blocks, fill, channels, 2);
    return out;
}

Fill sine(double frequency, double sampleRate, float amplitude)
{
    // The phase is shared because std::function copies its callable: copies of the fill continue
    // one common sine. A separate call to sine starts again at 0.
    auto phase = std::make_shared<double>(0.0);
    return [=](juce::AudioBuffer<float>& block, int) {
        const double step = juce::MathConstants<double>::twoPi * frequency / sampleRate;
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            // Within a block the phase is counted from the block's start and is then carried over
            // modulo one turn, which keeps it small and precise. At 1000 Hz, 48 kHz and 512
            // samples a block spans 10.667 periods, so the next one starts 0.667 of a period in.
            const auto v = (float) ((double) amplitude * std::sin(*phase + step * i));
            for (int c = 0; c < block.getNumChannels(); ++c)
                block.setSample(c, i, v);
        }
        *phase = std::fmod(*phase + step * block.getNumSamples(), juce::MathConstants<double>::twoPi);
    };
}
} // namespace Vst3SlotRun
