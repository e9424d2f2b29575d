/*
 * These tests load impulse responses from files that they write into a temporary folder, run audio
 * through the convolution engine and compare the output with what the response must give. A
 * response can be loaded before the engine is prepared, and is then in use at once, or while audio
 * runs, and then comes in some blocks later; tests of the second kind watch getCurrentIRSize to
 * see when it has arrived. Around this they check trimming, resampling, scaling, failed loads and
 * what happens to the current file when the rate changes or the engine is reset.
 */
#include "effects/convolution/ImpulseFiles.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"
#include "support/TemporaryMakerFolders.h"

#include "effects/convolution/ConvolutionProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using ImpulseFiles::EngineRun;

namespace
{
// Only names a place under the temporary root; nothing is created here, which lets one test use
// such a path as its missing file.
juce::File scratch(const TemporaryMakerFolders& folders, const juce::String& name)
{
    return folders.getRoot().getChildFile("irs").getChildFile(name);
}

// Root of the error's energy over the expected energy, so the level counts too: an output 1 % too
// loud gives 0.01. The expected signal must not be silent, or this divides by zero, and must be at
// least as long as y.
double relativeRmsError(const std::vector<float>& y, const std::vector<double>& expected)
{
    double error = 0.0, power = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
    {
        error += ((double) y[i] - expected[i]) * ((double) y[i] - expected[i]);
        power += expected[i] * expected[i];
    }
    return std::sqrt(error / power);
}
} // namespace

TEST(ConvolutionProcessor, IsAnEmbeddedEngineWithAMixAliasAndNoLatency)
{
    ConvolutionProcessor engine;
    EXPECT_EQ(engine.getName(), "Impulse Tester");
    EXPECT_EQ(engine.getUniqueId(), 36);
    ASSERT_EQ(engine.getNumParams(), 1);
    // The one MIDI parameter and the mix are the same parameter underneath, so moving either moves
    // both.
    EXPECT_EQ(engine.getMidiParam(0)->getParam(), engine.getMixParam().getParam());
    EXPECT_FLOAT_EQ(engine.getMidiParam(0)->getParamValue(), 100.0f);
    EXPECT_EQ(engine.getCurrentFile(), juce::File());
    EXPECT_FALSE(engine.hasResponse());

    // Until a first response the engine is silent.
    EngineRun run(engine, 48000.0, 256);
    // The mix is at 100 here, so the noise must not come through dry either: the output is exactly
    // zero, not merely quiet.
    juce::AudioBuffer<float> b(2, 256);
    Signals::whiteNoise(b, 3, 0.5f);
    run.process(b);
    EXPECT_EQ(b.getMagnitude(0, 256), 0.0f);
    EXPECT_EQ(engine.getLatencySamples(), 0);
}

// The engine against direct convolution, after the response has been swapped in while audio ran: the
// output is the input convolved with the response scaled to an L2 norm of 0.125.
TEST(ConvolutionProcessor, MatchesDirectConvolutionAtEveryRateAndBlockSize)
{
    TemporaryMakerFolders folders;
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const int block : { 64, 512, 1024 })
        {
            SCOPED_TRACE(juce::String(rate) + " Hz, block " + juce::String(block));
            const int irLength = (int) (0.5 * rate);
            // The seed differs with rate and block size, so each combination gets a noise of its
            // own.
            const auto ir = ImpulseFiles::decayingNoise(irLength, (juce::int64) rate + block);
            const auto file = ImpulseFiles::write(scratch(folders, "noise.wav"), ir, rate);
            double norm = 0.0;
            for (int i = 0; i < irLength; ++i)
                norm += (double) ir.getSample(0, i) * (double) ir.getSample(0, i);
            // Scaling by 0.125 over the root of the summed squares gives the response a norm of
            // 0.125. If the squares sum to 4, the factor is 0.0625.
            const double scale = 0.125 / std::sqrt(norm);

            ConvolutionProcessor engine;
            EngineRun run(engine, rate, block);
            // Loaded after the engine is prepared, so the response has to be swapped in while
            // blocks run. This returning ok means only that the file was accepted.
            ASSERT_TRUE(engine.loadImpulseFromFile(file).wasOk());

            // Noise all the way; the block in which the new size shows is where the response came in.
            juce::Random random(11);
            std::vector<float> input, output;
            long installedAt = -1;
            // After the swap the output still depends on the fade and on older input for one
            // response length. At 48 kHz this waits 24000 + 2880 samples before the 2048 that are
            // compared.
            const long settle = irLength + (long) (0.06 * rate);
            // The bound ends the loop even if no response ever arrives; the assertion after it
            // then reports that.
            for (int blocks = 0; blocks < 100000; ++blocks)
            {
                juce::AudioBuffer<float> b(2, block);
                for (int i = 0; i < block; ++i)
                {
                    const float v = 2.0f * random.nextFloat() - 1.0f;
                    b.setSample(0, i, v);
                    b.setSample(1, i, v);
                    // Recorded before processing, since the engine overwrites the block in place.
                    // Both channels carry the same samples, and the first alone is collected.
                    input.push_back(v);
                }
                run.process(b);
                output.insert(output.end(), b.getReadPointer(0), b.getReadPointer(0) + block);
                // The size is read after the block was processed, so the response came in during
                // it; its first sample is the total so far less one block.
                if (installedAt < 0 && engine.getCurrentIRSize() == irLength)
                    installedAt = (long) input.size() - block;
                if (installedAt >= 0 && (long) input.size() >= installedAt + settle + 2048)
                    break;
                // Sleeps only while waiting, to give the loading side time; once the response is
                // in, the loop runs at full speed.
                if (installedAt < 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            ASSERT_GE(installedAt, 0) << "the response never came in";

            const long from = (long) input.size() - 2048;
            std::vector<double> expected(2048, 0.0);
            for (long t = from; t < from + 2048; ++t)
            {
                // Plain convolution in double precision, as the reference. The index t - k never
                // goes below zero, because the compared stretch starts more than one response
                // length into the input.
                double sum = 0.0;
                const auto* h = ir.getReadPointer(0);
                for (long k = 0; k < irLength; ++k)
                    sum += (double) h[k] * (double) input[(size_t) (t - k)];
                expected[(size_t) (t - from)] = sum * scale;
            }
            const std::vector<float> y(output.begin() + from, output.end());
            // 1.0e-4 puts the error 80 dB below the expected signal.
            EXPECT_LT(relativeRmsError(y, expected), 1.0e-4);
        }
}

TEST(ConvolutionProcessor, AUnitImpulseGivesAnEighthOfTheInputOnBothChannelsWithoutDelay)
{
    TemporaryMakerFolders folders;
    // A stereo file: its first channel serves both output channels, the second is never heard.
    auto stereo = ImpulseFiles::unitImpulse(400, 0, 2);
    // An impulse late in the second channel: if that channel were used or mixed in, the trimmed
    // response would be longer than the single sample expected below.
    stereo.setSample(1, 300, 1.0f);
    const auto file = ImpulseFiles::write(scratch(folders, "stereo.wav"), stereo, 48000.0);

    ConvolutionProcessor engine;
    // Loaded before the engine is prepared, so the response is already in use in the first block
    // and no fade disturbs the comparison.
    ASSERT_TRUE(engine.loadImpulseFromFile(file).wasOk());
    EngineRun run(engine, 48000.0, 512);
    EXPECT_EQ(engine.getCurrentIRSize(), 1) << "trimmed to its one sample";

    juce::AudioBuffer<float> b(2, 512);
    Signals::whiteNoise(b, 5, 0.5f);
    // A hundred silent samples and then a full-scale one on both channels make a sharp edge: a
    // delay of even one sample would move it and fail the comparison. A single-sample response has
    // a norm of 1 before scaling, hence the factor of 0.125.
    b.clear(0, 0, 100);
    b.clear(1, 0, 100);
    b.setSample(0, 100, 1.0f);
    b.setSample(1, 100, 1.0f);
    juce::AudioBuffer<float> input;
    input.makeCopyOf(b);
    run.process(b);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR(b.getSample(c, i), 0.125f * input.getSample(c, i), 1.0e-6f) << c << ", " << i;
    EXPECT_EQ(engine.getLatencySamples(), 0) << "the delay measured above";
}

TEST(ConvolutionProcessor, ReadsAtMostFiveSecondsAtTheInternalRateAndTrimsSilence)
{
    TemporaryMakerFolders folders;
    {
        const auto file = ImpulseFiles::write(scratch(folders, "long.wav"), ImpulseFiles::decayingNoise(6 * 88200),
                                              88200.0);
        ConvolutionProcessor engine;
        // Set before loading, because the limit of five seconds is counted at this rate: of 6 *
        // 88200 samples 5 * 88200 = 441000 remain.
        engine.getSharedData().setInternalSampleRate(88200.0f);
        ASSERT_TRUE(engine.loadImpulseFromFile(file).wasOk());
        EngineRun run(engine, 88200.0, 512);
        EXPECT_EQ(engine.getCurrentIRSize(), 441000);
    }
    {
        // Silence below -80 dB before and after the response is cut away.
        juce::AudioBuffer<float> padded(1, 4000);
        padded.clear();
        const auto body = ImpulseFiles::decayingNoise(500);
        // The body occupies samples 1000 to 1499, with digital silence before it and a faint level
        // after it. Both ends must go, leaving 500.
        padded.copyFrom(0, 1000, body, 0, 0, 500);
        // 5.0e-5 is about -86 dB: not zero, but below the -80 dB threshold, so the trimming has to
        // go by level and not look for exact zeros.
        for (int i = 1500; i < 4000; ++i)
            padded.setSample(0, i, 5.0e-5f);
        const auto file = ImpulseFiles::write(scratch(folders, "padded.wav"), padded, 48000.0);
        ConvolutionProcessor engine;
        ASSERT_TRUE(engine.loadImpulseFromFile(file).wasOk());
        EngineRun run(engine, 48000.0, 512);
        EXPECT_EQ(engine.getCurrentIRSize(), 500);
    }
}

TEST(ConvolutionProcessor, AnImpulseAtAnotherRateIsResampledToOnePeak)
{
    TemporaryMakerFolders folders;
    const auto file = ImpulseFiles::write(scratch(folders, "44k.wav"), ImpulseFiles::unitImpulse(200, 50), 44100.0);
    ConvolutionProcessor engine;
    ASSERT_TRUE(engine.loadImpulseFromFile(file).wasOk());
    EngineRun run(engine, 96000.0, 512);

    // The response comes in on the engine's own thread and fades in over a few blocks: silence until it is in
    // and the fade is over, however slow the machine.
    juce::AudioBuffer<float> b(2, 512);
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;
    int blocksSinceIn = 0;
    // Counts 40 blocks after the response is in, about 213 ms at 96 kHz, to get past the fade. The
    // time limit is there only to end the test if nothing arrives.
    while (blocksSinceIn < 40 && juce::Time::getMillisecondCounter() < giveUpAt)
    {
        // Cleared each time because processing writes into the block; with silent input the
        // engine's history holds nothing but zeros when the test impulse comes.
        b.clear();
        run.process(b);
        if (engine.getCurrentIRSize() > 0)
            ++blocksSinceIn;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(blocksSinceIn, 40) << "the response never came in";

    b.clear();
    b.setSample(0, 10, 1.0f);
    b.setSample(1, 10, 1.0f);
    run.process(b);
    const float peak = b.getMagnitude(0, 0, 512);
    // Makes sure there is a real peak first, since the search below measures against half of it
    // and would mean nothing on silence.
    ASSERT_GT(peak, 0.05f);
    int peaks = 0;
    for (int i = 1; i < 511; ++i)
    {
        const float v = std::abs(b.getSample(0, i));
        // A peak is a local maximum above half the largest value. Using >= on the left and > on
        // the right counts two equal neighbours once, and the loop stays one sample inside the
        // block so that both neighbours exist.
        if (v > 0.5f * peak && v >= std::abs(b.getSample(0, i - 1)) && v > std::abs(b.getSample(0, i + 1)))
            ++peaks;
    }
    EXPECT_EQ(peaks, 1);
}

// Files from outside that are not responses: each fails with its reason, and the response in use plays
// on untouched, bit for bit against an engine that never saw them.
TEST(ConvolutionProcessor, BadFilesFailWithTheirReasonAndKeepThePreviousResponse)
{
    TemporaryMakerFolders folders;
    const auto good = ImpulseFiles::write(scratch(folders, "good.wav"), ImpulseFiles::decayingNoise(2000), 48000.0);

    const auto randomBytes = scratch(folders, "random.wav");
    {
        juce::MemoryBlock bytes(5000);
        // A fixed seed keeps the bytes the same in each run.
        juce::Random random(1);
        random.fillBitsRandomly(bytes.getData(), bytes.getSize());
        randomBytes.replaceWithData(bytes.getData(), bytes.getSize());
    }
    const auto truncated = scratch(folders, "truncated.wav");
    {
        juce::MemoryBlock whole;
        good.loadFileAsData(whole);
        // Half the file keeps a proper WAV header that announces more audio than follows, so the
        // missing data has to be noticed and not just the header read.
        truncated.replaceWithData(whole.getData(), whole.getSize() / 2);
    }
    const auto headerOnly = scratch(folders, "header.wav");
    {
        juce::MemoryBlock whole;
        good.loadFileAsData(whole);
        // 30 bytes end inside the header: a plain WAV header takes 44.
        headerOnly.replaceWithData(whole.getData(), 30);
    }
    juce::AudioBuffer<float> quiet(1, 1000);
    quiet.clear();
    // The loudest sample, 5.0e-5, is below the trimming threshold of -80 dB, so nothing would be
    // left of this response.
    quiet.setSample(0, 500, 5.0e-5f);
    const auto silent = ImpulseFiles::write(scratch(folders, "silent.wav"), quiet, 48000.0);
    auto poisoned = ImpulseFiles::decayingNoise(1000);
    poisoned.setSample(0, 400, std::numeric_limits<float>::quiet_NaN());
    const auto notANumber = ImpulseFiles::write(scratch(folders, "nan.wav"), poisoned, 48000.0);
    // A directory with an audio file's name: it exists, so the reason is that it cannot be read
    // and not that it was not found.
    const auto folder = scratch(folders, "folder.wav");
    folder.createDirectory();

    struct Case
    {
        juce::File file;
        // A part of the expected message; the file's full path is looked for separately.
        const char* reason;
    };
    const Case cases[] = {
        { randomBytes, "not a readable audio file" }, { truncated, "not a readable audio file" },
        { headerOnly, "not a readable audio file" },  { scratch(folders, "missing.wav"), "not found" },
        { folder, "not a readable audio file" },      { silent, "silent" },
        { notANumber, "not a readable audio file" }
    };

    // Both engines load the same file and run under the same conditions, but only the first is
    // given the bad files, so any difference in their output comes from those.
    ConvolutionProcessor tested, reference;
    ASSERT_TRUE(tested.loadImpulseFromFile(good).wasOk());
    ASSERT_TRUE(reference.loadImpulseFromFile(good).wasOk());
    EngineRun a(tested, 48000.0, 256), b(reference, 48000.0, 256);

    int seed = 0;
    // Feeds both engines the same new noise and compares the results exactly. It also returns
    // false when the output is silent, so two engines that have both lost their response do not
    // pass as equal.
    const auto sameBlock = [&] {
        juce::AudioBuffer<float> x(2, 256), y(2, 256);
        Signals::whiteNoise(x, ++seed, 0.5f);
        y.makeCopyOf(x);
        a.process(x);
        b.process(y);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                if (x.getSample(c, i) != y.getSample(c, i))
                    return false;
        return x.getMagnitude(0, 256) > 0.0f;
    };

    // Shows that the two agree and sound before the first bad file, so a later mismatch belongs to
    // the case being tried.
    ASSERT_TRUE(sameBlock());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.getFileName());
        const auto result = tested.loadImpulseFromFile(c.file);
        EXPECT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains(c.file.getFullPathName())) << result.getErrorMessage();
        EXPECT_TRUE(result.getErrorMessage().contains(c.reason)) << result.getErrorMessage();
        // The failure is returned and also kept, and both must say the same. The current file
        // stays the good one.
        EXPECT_EQ(tested.getLastError().getErrorMessage(), result.getErrorMessage());
        EXPECT_EQ(tested.getCurrentFile(), good);
        // Twenty blocks are 5120 samples, longer than the 2000 of the response, so a change that
        // comes in late is noticed too.
        for (int k = 0; k < 20; ++k)
            ASSERT_TRUE(sameBlock());
    }
}

TEST(ConvolutionProcessor, ReloadsTheCurrentFileOnlyAtANewRateAndForgetsItOnReset)
{
    TemporaryMakerFolders folders;
    const auto file = ImpulseFiles::write(scratch(folders, "changing.wav"), ImpulseFiles::decayingNoise(1000), 48000.0);
    ConvolutionProcessor engine;
    ASSERT_TRUE(engine.loadImpulseFromFile(file).wasOk());
    // A nameless run: it exists for this statement only, and its construction prepares the engine
    // at the given rate.
    EngineRun(engine, 48000.0, 512);
    ASSERT_EQ(engine.getCurrentIRSize(), 1000);

    // The file changes on disk: the same rate keeps what was read, a new one reads it again.
    ImpulseFiles::write(file, ImpulseFiles::decayingNoise(3000), 48000.0);
    // 3000 samples now lie on disk. The size staying at 1000 shows that preparing again at the
    // same rate does not go back to the file.
    EngineRun(engine, 48000.0, 512);
    EXPECT_EQ(engine.getCurrentIRSize(), 1000);
    EngineRun(engine, 96000.0, 512);
    // The new rate has read the changed file, and its 3000 samples at 48 kHz become 6000 at 96
    // kHz.
    EXPECT_EQ(engine.getCurrentIRSize(), 6000);

    juce::ValueTree scene("scene");
    engine.saveScene(scene);
    EXPECT_EQ(scene["file"].toString(), file.getFullPathName());

    // reset forgets the file but plays on with its response, which a new rate no longer reloads.
    engine.reset();
    // With the file forgotten, the scene saved next must not name one, or loading it would bring
    // the response back.
    EXPECT_EQ(engine.getCurrentFile(), juce::File());
    juce::ValueTree after("scene");
    engine.saveScene(after);
    EXPECT_FALSE(after.hasProperty("file"));
    EngineRun(engine, 48000.0, 512);
    // The size goes from 6000 back to 3000, so each rate is resampled from the samples as they
    // were read and not from the 96 kHz version.
    EXPECT_EQ(engine.getCurrentIRSize(), 3000) << "the kept response, which was read at the file's own rate";
}

TEST(ConvolutionProcessor, StaysFreeOfAllocationsAcrossAResponseSwapAndEndsInSilence)
{
    TemporaryMakerFolders folders;
    const auto first = ImpulseFiles::write(scratch(folders, "first.wav"), ImpulseFiles::decayingNoise(24000, 1),
                                           48000.0);
    const auto second = ImpulseFiles::write(scratch(folders, "second.wav"), ImpulseFiles::decayingNoise(12000, 2),
                                            48000.0);
    ConvolutionProcessor engine;
    ASSERT_TRUE(engine.loadImpulseFromFile(first).wasOk());
    EffectHarness harness(engine); // counts allocations and checks every sample of every block
    harness.prepare(48000.0, 128);
    const auto noise = [](juce::AudioBuffer<float>& b, int i) { Signals::whiteNoise(b, i + 1, 0.3f); };
    harness.processBlocks(50, noise);
    ASSERT_TRUE(engine.loadImpulseFromFile(second).wasOk());
    // Blocks have to keep running for the swap to happen, so the wait processes one at a time. The
    // bound of 2000 ends it if the response never comes, and the check after it then fails.
    for (int k = 0; k < 2000 && engine.getCurrentIRSize() != 12000; ++k)
    {
        harness.processBlocks(1, noise);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // The two responses differ in length, 24000 and 12000, so the size alone tells which one is in
    // use.
    EXPECT_EQ(engine.getCurrentIRSize(), 12000);
    harness.processBlocks(100, noise);
    // Two seconds, 750 blocks, run without a generator. The response lasts a quarter of a second,
    // so its tail, and any rest of the first one, must have died away by the end.
    harness.processBlocks((int) (2 * 48000 / 128));
    // 1.0e-6 is -120 dB; the last block may hold rounding residue but nothing audible.
    EXPECT_LT(harness.getBuffer().getMagnitude(0, 128), 1.0e-6f);
}
