/*
 * Checks TessarineProcessor as a whole: which inner parameters its own ones share, the level,
 * delay and cleanliness of its output, and where its impulse response is loaded from, saved and
 * uploaded. The audio tests typically write a response into TemporaryMakerFolders, load it, set
 * parameters and then prepare the effect through EffectHarness. From there they take one of two
 * routes: the harness runs the whole pipeline including the output node, while direct calls of
 * processBlock_internal see only the effect's own block. The two routes give different levels when
 * Out is not 0 dB, so expected values depend on which one is used.
 */
#include "effects/convolution/ImpulseFiles.h"
#include "support/EffectHarness.h"
#include "support/LoopbackWebService.h"
#include "support/Signals.h"
#include "support/TemporaryMakerFolders.h"

#include "effects/convolution/TessarineProcessor.h"
#include "framework/util/Folders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using T = TessarineProcessor;

namespace
{
// The index must be a valid parameter index, as the pointer is dereferenced unchecked.
MidiParam& param(T& t, int index) { return *t.getMidiParam(index); }

// A 1 followed by 63 zeros. The audio tests pass the rate they run at, so the impulse needs no
// resampling and the convolution hands its input on unchanged in shape.
juce::File unitImpulseFile(const TemporaryMakerFolders& folders, double rate, const juce::String& name = "unit.wav")
{
    return ImpulseFiles::write(folders.getRoot().getChildFile(name), ImpulseFiles::unitImpulse(64), rate);
}

// Root mean square from the given index to the end. That index must lie below the size, or the
// division is by zero.
double rms(const std::vector<float>& y, size_t from = 0)
{
    double sum = 0.0;
    for (size_t i = from; i < y.size(); ++i)
        sum += (double) y[i] * (double) y[i];
    return std::sqrt(sum / (double) (y.size() - from));
}

// Takes a ratio of amplitudes, not of powers: 0.125 gives about -18.06 dB.
double db(double ratio) { return 20.0 * std::log10(ratio); }

// Level of the effect's whole pipeline against its input, on noise of the given level, measured over the
// second half of a second (after the compressor's and the nodes' start-up).
double gainDb(T& t, double rate, float amplitude)
{
    EffectHarness harness(t);
    harness.prepare(rate, 512);
    std::vector<float> in, out;
    // At 48 kHz this makes 93 blocks or 47616 samples, so the measurement starts at sample 23808.
    // The input is copied before the effect overwrites the block and the output after it, both
    // from the left channel.
    harness.processBlocks((int) (rate / 512),
                          [&](juce::AudioBuffer<float>& b, int i) {
                              Signals::whiteNoise(b, i + 100, amplitude);
                              in.insert(in.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
                          },
                          [&](const juce::AudioBuffer<float>& b, int) {
                              out.insert(out.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
                          });
    return db(rms(out, out.size() / 2) / rms(in, in.size() / 2));
}

// Index of the first sample whose magnitude is strictly above the threshold, or -1 if there is
// none, which cannot be confused with an onset at 0.
long onset(const std::vector<float>& y, float threshold)
{
    for (size_t i = 0; i < y.size(); ++i)
        if (std::abs(y[i]) > threshold)
            return (long) i;
    return -1;
}

// The output of an impulse that comes after a few quiet blocks, counted from the impulse.
std::vector<float> impulseResponse(T& t, double rate, int block, int length)
{
    EffectHarness harness(t);
    harness.prepare(rate, block);
    harness.processBlocks(20);
    std::vector<float> y;
    // The extra block makes up for the rounded division: 30000 samples in blocks of 512 give 59
    // blocks, 30208 samples, so the result is never shorter than asked.
    harness.processBlocks(
        length / block + 1,
        [&](juce::AudioBuffer<float>& b, int i) {
            // Each block is cleared first, so the impulse in block 0 is the only input and the
            // index in the result counts from it.
            b.clear();
            if (i == 0)
                Signals::impulse(b, 0, 0.5f);
        },
        [&](const juce::AudioBuffer<float>& b, int) {
            y.insert(y.end(), b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
        });
    return y;
}
} // namespace

TEST(TessarineProcessor, ParametersAliasTheMembersUnderTheirKeys)
{
    TemporaryMakerFolders folders;
    T t;
    EXPECT_EQ(t.getName(), "Tessarine");
    EXPECT_EQ(t.getUniqueId(), 39);
    ASSERT_EQ(t.getNumParams(), (int) T::numParams);

    auto& eq = t.getEqualiser();
    auto& compressor = t.getCompressor();
    struct Case
    {
        int index;
        const char* shown;
        ParameterValueObject* target;
    };
    // A null target means that there is no inner parameter to compare with, as for PreDelay, of
    // which only the name is checked in the loop.
    const Case cases[] = {
        { T::mixIndex, "Mix", t.getMixParam().getParam() },
        { T::pushIndex, "Push", compressor.getMidiParam(CompressorProcessor::preGainIndex)->getParam() },
        { T::preDelayIndex, "PreDelay", nullptr },
        { T::hiIndex, "Hi", eq.getMidiParam(MultiBandEQProcessor::hiIndex)->getParam() },
        { T::midHiIndex, "Mid Hi", eq.getMidiParam(MultiBandEQProcessor::midHiIndex)->getParam() },
        { T::midIndex, "Mid", eq.getMidiParam(MultiBandEQProcessor::midIndex)->getParam() },
        { T::loIndex, "Lo", eq.getMidiParam(MultiBandEQProcessor::lowIndex)->getParam() },
        { T::outIndex, "Out", t.getOutputNode().volume.getParam() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shown);
        auto& p = param(t, c.index);
        EXPECT_EQ(p.getDisplayName(), c.shown);
        if (c.target != nullptr)
        {
            // Comparing pointers shows that both sides hold the same value object: moving Push is
            // moving the compressor's pre-gain, with no copy to keep in step.
            EXPECT_EQ(p.getParam(), c.target);
        }
    }
    // The keys presets store are the targets'.
    EXPECT_EQ(param(t, T::pushIndex).getIdentifier().toString(), "PreGain");
    // Label and key differ on purpose of the aliasing: what is shown as Lo is stored as Low, and
    // Out as Volume. Scenes depend on the key, not on the label.
    EXPECT_EQ(param(t, T::loIndex).getIdentifier().toString(), "Low");
    EXPECT_EQ(param(t, T::outIndex).getIdentifier().toString(), "Volume");

    // The same setting in two scales: 85 in percent, and 0.85 as the default within 0 to 1.
    EXPECT_FLOAT_EQ(param(t, T::mixIndex).getParamValue(), 85.0f);
    EXPECT_FLOAT_EQ(param(t, T::mixIndex).getDefaultValue(), 0.85f);
    auto& preDelay = param(t, T::preDelayIndex);
    EXPECT_EQ(preDelay.getUnits(), "ms");
    EXPECT_FLOAT_EQ(preDelay.getParamValue(), 0.0f);
    EXPECT_FLOAT_EQ(preDelay.getMaxRange().end, 200.0f);
    // The range is skewed towards short delays: the lower half of the travel covers 0 to 15 ms,
    // the upper half the rest up to 200 ms.
    EXPECT_NEAR(preDelay.getMaxRange().convertFrom0to1(0.5f), 15.0f, 0.01f);
    EXPECT_FLOAT_EQ(param(t, T::outIndex).getParamValue(), 0.0f);

    // None of these compressor settings appears in the table above, so the values must already be
    // in place once the effect is constructed.
    EXPECT_FLOAT_EQ(compressor.getMidiParam(CompressorProcessor::thresholdIndex)->getParamValue(), -16.0f);
    EXPECT_FLOAT_EQ(compressor.getMidiParam(CompressorProcessor::ratioIndex)->getValue(), 0.75f);
    EXPECT_FLOAT_EQ(compressor.getMidiParam(CompressorProcessor::autoReleaseIndex)->getParamValue(), 1.0f);
    EXPECT_FLOAT_EQ(compressor.getMidiParam(CompressorProcessor::softClipIndex)->getParamValue(), 1.0f);
    EXPECT_FLOAT_EQ(compressor.getMidiParam(CompressorProcessor::postGainIndex)->getParamValue(), 0.0f);
    EXPECT_FALSE(t.getEngine().hasResponse()) << "no default preset here";
}

TEST(TessarineProcessor, MixAndOutSetTheDryAndWetLevels)
{
    TemporaryMakerFolders folders;
    const auto unit = unitImpulseFile(folders, 48000.0);
    {
        // Mix 0: the dry input, scaled by Out here and again in the output node.
        T t;
        param(t, T::mixIndex).setParamValue(0.0f);
        param(t, T::outIndex).setParamValue(-6.0f);
        EXPECT_NEAR(gainDb(t, 48000.0, 0.1f), -12.0, 0.05);
    }
    {
        // Mix 100 with a unit impulse: only the processed signal, an eighth of the input below the
        // compressor's threshold.
        T t;
        ASSERT_TRUE(t.loadImpulseFromFile(unit).wasOk());
        param(t, T::mixIndex).setParamValue(100.0f);
        // The noise peaks at 0.01, or -40 dB, far below the threshold of -16 dB, so the compressor
        // leaves it alone and only the fixed factor of an eighth remains, about -18.06 dB.
        EXPECT_NEAR(gainDb(t, 48000.0, 0.01f), 20.0 * std::log10(0.125), 0.5);
    }
    {
        // Without a response the processed signal is silence, and so is Mix 100.
        T t;
        param(t, T::mixIndex).setParamValue(100.0f);
        EffectHarness harness(t);
        harness.prepare(48000.0, 512);
        harness.processBlocks(20, [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i, 0.1f); });
        // The harness buffer holds the last of the 20 blocks here; input noise at 0.1 would exceed
        // this limit by far if any dry signal leaked through.
        EXPECT_LT(harness.getBuffer().getMagnitude(0, 512), 1.0e-20f);
    }
    {
        // A one-channel block: the first work channel carries it, and only that channel is mixed and scaled.
        T t;
        param(t, T::mixIndex).setParamValue(0.0f);
        param(t, T::outIndex).setParamValue(-6.0f);
        EffectHarness harness(t);
        harness.prepare(48000.0, 256);
        juce::AudioBuffer<float> mono(1, 256);
        Signals::whiteNoise(mono, 9, 0.2f);
        juce::AudioBuffer<float> input;
        // Processing happens in place, so the input has to be copied beforehand to compare
        // against.
        input.makeCopyOf(mono);
        juce::MidiBuffer midi;
        t.processBlock_internal(mono, midi);
        // The direct call bypasses the output node, so Out counts once: -6 dB is 10^(-6/20) =
        // 10^-0.3, about 0.501, where the whole pipeline gave -12 dB.
        const float g = std::pow(10.0f, -0.3f);
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR(mono.getSample(0, i), g * input.getSample(0, i), 1.0e-6f);
    }
}

TEST(TessarineProcessor, ThePreDelayMovesTheWetOnsetAndTheLatencyIsTheMeasuredDelay)
{
    TemporaryMakerFolders folders;
    const auto unit = unitImpulseFile(folders, 96000.0);
    T t;
    ASSERT_TRUE(t.loadImpulseFromFile(unit).wasOk());
    param(t, T::mixIndex).setParamValue(100.0f);

    const auto direct = impulseResponse(t, 96000.0, 512, 30000);
    // The reported latency is first held against the measured onset and only then against 0, so a
    // wrong report and a real delay show up as separate failures.
    EXPECT_EQ(onset(direct, 1.0e-4f), (long) t.getLatencySamples());
    EXPECT_EQ(t.getLatencySamples(), 0);
    EXPECT_EQ(t.getEngine().getLatencySamples(), 0);
    EXPECT_EQ(t.getPreDelayLength(), 48000);

    param(t, T::preDelayIndex).setParamValue(200.0f);
    const auto delayed = impulseResponse(t, 96000.0, 512, 30000);
    // 200 ms at 96 kHz are 19200 samples, which fit in the 30208 captured. The onset is exact
    // because the reported latency was 0, leaving the pre-delay as the only shift.
    EXPECT_EQ(onset(delayed, 1.0e-4f), 19200L);
}

// A block that is no number on any channel is silenced, and the blocks after it sound again.
TEST(TessarineProcessor, ABlockThatIsNoNumberIsSilencedAndTheNextOnesSound)
{
    TemporaryMakerFolders folders;
    // The 4800 samples span 18.75 blocks of 256. A bad sample that got into the convolution would
    // therefore still ring in the nine blocks checked after it.
    const auto response = ImpulseFiles::write(folders.getRoot().getChildFile("noise.wav"),
                                              ImpulseFiles::decayingNoise(4800), 48000.0);
    struct Case
    {
        const char* what;
        int channel;
        float value;
    };
    // The case on the right alone fails if only the first channel is inspected.
    const Case cases[] = { { "NaN on the left", 0, std::numeric_limits<float>::quiet_NaN() },
                           { "infinity on the left", 0, std::numeric_limits<float>::infinity() },
                           { "NaN on the right only", 1, std::numeric_limits<float>::quiet_NaN() } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        T t;
        ASSERT_TRUE(t.loadImpulseFromFile(response).wasOk());
        EffectHarness harness(t);
        harness.prepare(48000.0, 256);
        juce::AudioBuffer<float> b(2, 256);
        juce::MidiBuffer midi;
        // Overwrites one sample in the middle of otherwise ordinary noise, so looking at the edges
        // of a block is not enough to find it.
        const auto run = [&](int seed, bool poison) {
            Signals::whiteNoise(b, seed, 0.2f);
            if (poison)
                b.setSample(c.channel, 100, c.value);
            t.processBlock_internal(b, midi);
        };
        for (int k = 0; k < 10; ++k)
            run(k, false);
        run(10, true);
        // Exact zero over both channels: the whole block is dropped, not just the bad sample or
        // the channel it was in.
        EXPECT_EQ(b.getMagnitude(0, 256), 0.0f);
        for (int k = 11; k < 20; ++k)
        {
            run(k, false);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE(std::isfinite(b.getSample(ch, i)));
            // Silence is finite too, so without this lower bound an effect that stayed muted after
            // the bad block would pass.
            EXPECT_GT(b.getMagnitude(0, 256), 0.01f);
        }
    }
}

TEST(TessarineProcessor, TheResponseComesFromTheAssetThenTheSavedFileElseStays)
{
    TemporaryMakerFolders folders;
    const auto saved = unitImpulseFile(folders, 48000.0, "saved.wav");
    // The asset is placed under mediaDirectory, where the effect looks for it, while the saved
    // file lies elsewhere in the temporary root. The two paths can therefore not be mixed up.
    const auto assetFile = ImpulseFiles::write(mediaDirectory().getChildFile("1/Tessarine/Asset.wav"),
                                               ImpulseFiles::decayingNoise(300), 48000.0);
    juce::ValueTree scene("Tessarine");
    {
        T t;
        ASSERT_TRUE(t.loadImpulseFromFile(saved).wasOk());
        t.saveScene(scene);
        // The scene keeps the full path of the file, not its samples, so loading it later needs
        // the file to be there still.
        EXPECT_EQ(scene["convFile"].toString(), saved.getFullPathName());
    }
    {
        // No asset: the file the state was saved with.
        T t;
        t.loadScene(scene);
        EXPECT_EQ(t.getEngine().getCurrentFile(), saved);
    }
    {
        // An asset wins over the saved file.
        T t;
        t.getCurrentMetadata()
            .getOrCreateChildWithName("asset", nullptr)
            .setProperty("download_link", "https://media.example/API/Media/5462/Tessarine/Asset.wav", nullptr);
        // The link names folder 5462 but the local file is expected under folder 1, so the link's
        // folder number does not decide where the asset is looked for.
        ASSERT_EQ(t.getAssetFile(), assetFile);
        // This scene still holds convFile from the first block, so both sources are on offer and
        // the result shows which one comes first.
        t.loadScene(scene);
        EXPECT_EQ(t.getEngine().getCurrentFile(), assetFile);
    }
    {
        // Neither: the engine forgets its file but plays its response on; nothing is saved for it.
        T t;
        ASSERT_TRUE(t.loadImpulseFromFile(saved).wasOk());
        t.loadScene(juce::ValueTree("Tessarine"));
        EXPECT_EQ(t.getEngine().getCurrentFile(), juce::File());
        EXPECT_TRUE(t.getEngine().hasResponse());
        juce::ValueTree after("Tessarine");
        t.saveScene(after);
        // What is saved follows the current file and not the response still playing: with no file,
        // the property is left out.
        EXPECT_FALSE(after.hasProperty("convFile"));
        EXPECT_TRUE(t.getMidiParam(T::mixIndex)->getParam()->isWholeStep());
    }
}

TEST(TessarineProcessor, UploadsTheCurrentResponseAndRecordsTheAnswerAsTheAsset)
{
    TemporaryMakerFolders folders;
    LoopbackWebService service;
    service.setReply("clip/upload_audio/", LoopbackWebService::Reply::json(R"({"id":77,"title":"Saved"})"));
    const auto saved = unitImpulseFile(folders, 48000.0, "saved.wav");

    T t;
    // The user data comes from a static call rather than from the effect, and the id set here is
    // the user_id expected in the upload below.
    auto user = API_Adaptor::getUserData();
    user.setProperty("id", 3, nullptr);
    t.uploadAssets(true);
    EXPECT_EQ(service.getNumRequests(), 0) << "nothing to send without a current file";

    ASSERT_TRUE(t.loadImpulseFromFile(saved).wasOk());
    t.uploadAssets(true);
    // The upload is recorded by the time uploadAssets returns; only its answer needs the message
    // loop.
    const auto uploads = service.getRequests("clip/upload_audio/");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].field("pack"), "Tessarine");
    EXPECT_EQ(uploads[0].field("user_id"), "3");
    ASSERT_EQ(uploads[0].files.size(), 1u);
    EXPECT_EQ(uploads[0].files[0].name, "audio_file");
    // The default of -1 also covers an asset child that does not exist yet, so the wait goes on
    // until the id 77 from the reply is in the metadata.
    EXPECT_TRUE(pumpMessagesUntil(
        [&] { return (int) t.getCurrentMetadata().getChildWithName("asset").getProperty("id", -1) == 77; }));
    // Taken out again because the user data does not belong to this effect and would otherwise
    // carry the id into later tests.
    user.removeProperty("id", nullptr);
}

// Steady blocks, a response swap among them and the silence after noise: the harness checks every block
// for allocations and for samples that are not finite or are subnormal.
TEST(TessarineProcessor, RunsWithoutAllocatingAcrossASwapAndDecaysCleanly)
{
    TemporaryMakerFolders folders;
    // The responses differ in length, 48000 against 9600 samples, so the size alone tells which
    // one the engine is using.
    const auto first = ImpulseFiles::write(folders.getRoot().getChildFile("a.wav"),
                                           ImpulseFiles::decayingNoise(48000, 1), 48000.0);
    const auto second = ImpulseFiles::write(folders.getRoot().getChildFile("b.wav"),
                                            ImpulseFiles::decayingNoise(9600, 2), 48000.0);
    T t;
    ASSERT_TRUE(t.loadImpulseFromFile(first).wasOk());
    param(t, T::preDelayIndex).setParamValue(20.0f);
    EffectHarness harness(t);
    harness.prepare(48000.0, 128);
    const auto noise = [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i + 1, 0.3f); };
    harness.processBlocks(100, noise);
    ASSERT_TRUE(t.loadImpulseFromFile(second).wasOk());
    // Blocks keep running while waiting, so the swap is taken over during processing and the
    // harness checks those blocks too. The loop gives up after 2000 tries, and the check after it
    // then reports the failure.
    for (int k = 0; k < 2000 && t.getEngine().getCurrentIRSize() != 9600; ++k)
    {
        harness.processBlocks(1, noise);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    EXPECT_EQ(t.getEngine().getCurrentIRSize(), 9600);
    harness.processBlocks(200, noise);
    // 1125 blocks make three seconds of silence, far longer than the 0.2 s response and the 20 ms
    // pre-delay together, so nothing of the noise should be left.
    harness.processBlocks((int) (3 * 48000 / 128));
    EXPECT_LT(harness.getBuffer().getMagnitude(0, 128), 1.0e-5f);
}

// The four bands sum to an all-pass: a flat equaliser is left out so that it neither delays nor smears the
// response, and a band that moves fades it in (and back out when it returns to 0 dB).
TEST(TessarineProcessor, AFlatEqualiserLeavesTheResponseUntouched)
{
    TemporaryMakerFolders folders;
    T t;
    // With a unit impulse at the running rate the convolution adds no shape of its own, so a
    // difference from the scaled input comes from the other stages.
    ASSERT_TRUE(t.loadImpulseFromFile(unitImpulseFile(folders, 48000.0)).wasOk());
    param(t, T::mixIndex).setParamValue(100.0f);
    EffectHarness harness(t);
    harness.prepare(48000.0, 512);
    juce::AudioBuffer<float> b(2, 512), input;
    juce::MidiBuffer midi;
    int seed = 0;
    // The largest difference of a block from an eighth of its input, against the input's peak.
    const auto deviation = [&] {
        // At a peak of 0.01 the noise stays well below the compressor's threshold, which keeps the
        // expected gain at a constant eighth.
        Signals::whiteNoise(b, ++seed, 0.01f);
        input.makeCopyOf(b);
        t.processBlock_internal(b, midi);
        // Samples are compared one by one, not by level. An all-pass keeps the level but shifts
        // phases, so a flat equaliser left in the path would show here although a level
        // measurement would miss it.
        float worst = 0.0f;
        for (int i = 0; i < 512; ++i)
            worst = juce::jmax(worst, std::abs(b.getSample(0, i) - 0.125f * input.getSample(0, i)));
        // Divides by the output peak of 0.00125, so a result of 0.001 means an error of a
        // thousandth of that peak.
        return worst / (0.125f * 0.01f);
    };
    // The members' own pipelines fade in after preparation.
    for (int k = 0; k < 100; ++k)
        deviation();
    EXPECT_LT(deviation(), 1.0e-3f);

    param(t, T::hiIndex).setParamValue(-80.0f);
    // Ten blocks are 5120 samples, about 107 ms at 48 kHz, which must be enough for the equaliser
    // to fade in.
    for (int k = 0; k < 10; ++k)
        deviation();
    EXPECT_GT(deviation(), 0.1f) << "the cut band is heard";

    param(t, T::hiIndex).setParamValue(0.0f);
    for (int k = 0; k < 10; ++k)
        deviation();
    // Back at 0 dB the output must match sample by sample again, which takes the equaliser leaving
    // the path and not merely being flat.
    EXPECT_LT(deviation(), 1.0e-3f);
}
