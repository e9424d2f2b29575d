// A host state that names an audio file in a sample player, restored through the built VST3 bundle.
#include "support/ProcessorFixture.h"
#include "support/Signals.h"
#include "support/UniqueTemporaryFolder.h"
#include "support/Vst3Host.h"
#include "support/Vst3State.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using namespace Vst3State;

juce::ValueTree playerNode(const juce::MemoryBlock& hostState)
{
    const auto component = componentOf(hostState);
    const auto root = juce::ValueTree::readFromData(component.getData(), component.getSize() - wrapperSectionSize);
    return findNode(root, "Sampler0");
}

juce::String playerPathIn(const juce::MemoryBlock& hostState)
{
    return findNode(playerNode(hostState), "samplePlayer")["path"].toString();
}

// The first place where two trees differ, as a path of node types and the property's two values; empty
// when they are the same.
juce::String firstDifference(const juce::ValueTree& a, const juce::ValueTree& b, const juce::String& path = {})
{
    const auto here = path + "/" + a.getType().toString();
    if (a.getType() != b.getType())
        return here + ": type " + b.getType().toString();
    for (int i = 0; i < juce::jmax(a.getNumProperties(), b.getNumProperties()); ++i)
        for (const auto& name : { a.getPropertyName(i), b.getPropertyName(i) })
            if (name.isValid() && ! (a[name] == b[name]))
                return here + "@" + name.toString() + ": \"" + a[name].toString() + "\" against \"" + b[name].toString()
                       + "\"";
    if (a.getNumChildren() != b.getNumChildren())
        return here + ": " + juce::String(a.getNumChildren()) + " children against " + juce::String(b.getNumChildren());
    for (int i = 0; i < a.getNumChildren(); ++i)
        if (auto d = firstDifference(a.getChild(i), b.getChild(i), here); d.isNotEmpty())
            return d;
    return {};
}

juce::MemoryBlock playerNodeIn(const juce::MemoryBlock& hostState)
{
    juce::MemoryOutputStream out;
    playerNode(hostState).writeToStream(out);
    return out.getMemoryBlock();
}

// Restores the state into a new instance, runs it until the player's path is back in its own state, and
// returns that state.
juce::MemoryBlock restoreAndSave(const juce::MemoryBlock& state, const juce::String& expectedPath)
{
    juce::String error;
    auto instance = Vst3Host::createInstance(44100.0, 512, error);
    EXPECT_NE(instance, nullptr) << error;
    if (instance == nullptr)
        return {};
    instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    ProcessorFixture fixture(*instance);
    EXPECT_TRUE(fixture.prepare(44100.0, 512));
    // The file loads, and is then described, on the bundle's own threads, as slowly as a busy machine makes
    // them: the bound is time, not a count of rounds. Two saves a few milliseconds apart can agree while a
    // description is still on its way, so the state is taken once every save for a whole second has agreed.
    constexpr juce::uint32 quietMs = 1000;
    juce::MemoryBlock saved, stable;
    const auto start = juce::Time::getMillisecondCounter();
    auto stableSince = start;
    bool settled = false;
    while (! settled && juce::Time::getMillisecondCounter() < start + 60000)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        fixture.processBlocks(4);
        saved.reset();
        instance->getStateInformation(saved);
        const auto now = juce::Time::getMillisecondCounter();
        if (playerPathIn(saved) != expectedPath || playerNodeIn(saved) != stable)
        {
            stable = playerNodeIn(saved);
            stableSince = now;
        }
        settled = playerPathIn(saved) == expectedPath && now - stableSince >= quietMs;
    }
    EXPECT_TRUE(settled) << "within 60 s the player's state never held still for " << (int) quietMs << " ms naming \""
                         << expectedPath << "\"; the last names \"" << playerPathIn(saved) << "\" in "
                         << playerNode(saved).toXmlString();
    return saved;
}
} // namespace

TEST(Vst3SamplerState, AStateNamingAFileLoadsItAndOneNamingAMissingFileSavesNoPath)
{
    const UniqueTemporaryFolder scratch("vst3-sampler");
    const auto& folder = scratch.getFile();
    ASSERT_NE(folder, juce::File());
    const auto file = folder.getChildFile("sine.wav");
    {
        juce::AudioBuffer<float> audio(2, 22050);
        Signals::sine(audio, 1000.0, 44100.0, 0.25f);
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 44100.0, 2, 24, {}, 0));
        ASSERT_NE(writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    }

    juce::String error;
    auto source = Vst3Host::createInstance(44100.0, 512, error);
    ASSERT_NE(source, nullptr) << error;

    const auto naming = withPlayerPath(*source, file.getFullPathName());
    const auto saved = restoreAndSave(naming, file.getFullPathName());
    EXPECT_EQ(playerPathIn(saved), file.getFullPathName());
    // The players' part comes back byte for byte (the deck's part carries its speed of the moment).
    const auto again = restoreAndSave(saved, file.getFullPathName());
    EXPECT_EQ(playerNodeIn(again), playerNodeIn(saved)) << firstDifference(playerNode(again), playerNode(saved));

    const auto missing = withPlayerPath(*source, folder.getChildFile("gone.wav").getFullPathName());
    EXPECT_EQ(playerPathIn(restoreAndSave(missing, {})), juce::String());
}

TEST(Vst3SamplerState, TheHostsPlayOneSoundsTheFileARestoredStateNames)
{
    const UniqueTemporaryFolder scratch("vst3-sampler-play");
    const auto& folder = scratch.getFile();
    ASSERT_NE(folder, juce::File());
    const auto file = folder.getChildFile("sine.wav");
    {
        juce::AudioBuffer<float> audio(2, 4 * 44100);
        Signals::sine(audio, 1000.0, 44100.0, 0.25f);
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 44100.0, 2, 24, {}, 0));
        ASSERT_NE(writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    }

    juce::String error;
    auto source = Vst3Host::createInstance(44100.0, 512, error);
    ASSERT_NE(source, nullptr) << error;
    const auto state = withPlayerPath(*source, file.getFullPathName());
    auto instance = Vst3Host::createInstance(44100.0, 512, error);
    ASSERT_NE(instance, nullptr) << error;
    instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    ProcessorFixture fixture(*instance);
    ASSERT_TRUE(fixture.prepare(44100.0, 512));

    juce::AudioProcessorParameter* play1 = nullptr;
    for (auto* p : instance->getParameters())
        if (p->getName(100) == "Play 1")
            play1 = p;
    ASSERT_NE(play1, nullptr);

    std::vector<float> out;
    const auto run = [&](int blocks) {
        out.clear();
        fixture.processBlocks(blocks, {}, [&](const juce::AudioBuffer<float>& b, const juce::MidiBuffer&, int) {
            out.insert(out.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
        });
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    };
    const auto peak = [&] {
        float p = 0.0f;
        for (float v : out)
            p = std::max(p, std::abs(v));
        return p;
    };

    // The file loads on the bundle's own threads: press until the player answers, for as long as a busy
    // machine takes to load it.
    bool sounding = false;
    const auto end = juce::Time::getMillisecondCounter() + 30000;
    while (! sounding && juce::Time::getMillisecondCounter() < end)
    {
        run(8);
        play1->setValue(1.0f);
        run(1);
        play1->setValue(0.0f);
        run(16);
        sounding = peak() > 0.1f;
    }
    ASSERT_TRUE(sounding) << "Play 1 never started the restored file";

    run(24);
    constexpr int order = 13, size = 1 << order;
    ASSERT_GE(out.size(), (size_t) size);
    juce::dsp::FFT fft(order);
    std::vector<float> work(2 * size, 0.0f);
    std::copy(out.end() - size, out.end(), work.begin());
    juce::dsp::WindowingFunction<float>(size, juce::dsp::WindowingFunction<float>::hann, false)
        .multiplyWithWindowingTable(work.data(), size);
    fft.performFrequencyOnlyForwardTransform(work.data());
    const auto best = std::max_element(work.begin() + 1, work.begin() + size / 2) - work.begin();
    const double bin = 44100.0 / size;
    EXPECT_NEAR((double) best * bin, 1000.0, bin);
}
