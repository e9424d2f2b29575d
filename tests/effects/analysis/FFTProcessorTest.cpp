/*
 * These tests drive an FFT analysis effect along its two data paths. Audio blocks enter on the
 * audio side, where one path queues recent samples for spectrum reads and the other writes them
 * into a ring as long as one bar, from which frames are cut. Most tests prepare the effect first,
 * because the prepared sample rate picks the FFT size and with it the queue length and the amount
 * of new audio a read waits for. Reads drain the queue, so the order of feeding and reading
 * decides what a test sees. The rest checks transforms, note names and saving in an effect chain.
 */
#include "effects/analysis/FFTProcessor.h"
#include "support/AllocationCounter.h"
#include "support/EffectHarness.h"
#include "support/Signals.h"
#include "support/TemporaryMakerFolders.h"

#include "framework/fx/EffectsHost.h"
#include "framework/fx/KnownPlugins.h"

#include "framework/util/ValueRanges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

namespace
{
// Counts change messages. JUCE broadcasters deliver these asynchronously on the message thread, so
// the count is only meaningful after pump() has run.
struct ChangeCounter : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
};

// Runs the message loop for 30 ms so that posted work and change messages are delivered before a
// test looks at their results.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }

// Calls the effect's own processing step directly, past the base pipeline and its fade-in, so the
// samples reach the analysis at full level from the first block on.
void feed(FFTProcessor& fft, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    fft.processBlock_internal(block, midi);
}

// The phase is in radians, so a caller can continue a tone over several blocks by passing the
// angle at which the last one ended.
juce::AudioBuffer<float> sineBlock(int n, double hz, double rate, float amplitude, double phase = 0.0)
{
    juce::AudioBuffer<float> block(2, n);
    Signals::sine(block, hz, rate, amplitude, phase);
    return block;
}
} // namespace

TEST(FFTProcessor, ResolutionsFollowTheRequestAndThePreparedRate)
{
    FFTProcessor fft;
    EXPECT_EQ(fft.fftSize.load(), 2048);
    EXPECT_EQ(fft.getName(), "FFT Processor");
    EXPECT_EQ(fft.getUniqueId(), 12);
    EXPECT_EQ(fft.spacing, 1024.0f);

    ChangeCounter changes;
    fft.addChangeListener(&changes);
    pump();
    // Whatever was already pending has just been delivered; zeroing here makes the 1 expected
    // below belong to the first setResolution call alone.
    changes.count = 0;
    fft.setResolution(1000, false);
    EXPECT_EQ(fft.fftSize.load(), 1024);
    pump();
    EXPECT_EQ(changes.count, 1);
    fft.setResolution(1000, true);
    pump();
    EXPECT_EQ(changes.count, 1) << "an unchanged size sends nothing";
    EXPECT_TRUE(fft.windowOption);

    // Four points are enough to tell a periodic Hann window from a symmetric one: 0.5 * (1 - cos(2
    // pi n / 4)) gives 0, 0.5, 1, 0.5, while dividing by 3 would give 0, 0.75, 0.75, 0.
    fft.setResolution(4, true);
    const auto& window = fft.getWindow();
    ASSERT_EQ(window.size(), 4);
    EXPECT_EQ(window[0], 0.0f);
    EXPECT_FLOAT_EQ(window[1], 0.5f);
    EXPECT_FLOAT_EQ(window[2], 1.0f);
    EXPECT_FLOAT_EQ(window[3], 0.5f);
    // With useWindow at 0 the rebuilt window is all ones, which leaves samples unweighted. The
    // flag is put back to 1 and the window rebuilt so that the rest of the test runs with the
    // usual one.
    fft.useWindow = 0;
    fft.rebuildWindow();
    for (float w : fft.getWindow())
        EXPECT_EQ(w, 1.0f);
    fft.useWindow = 1;
    fft.rebuildWindow();
    // The counter is declared after the processor and so is destroyed before it; removing it here
    // keeps the processor from holding a pointer to a dead listener.
    fft.removeChangeListener(&changes);

    EffectHarness harness(fft);
    // The size doubles with the rate so that the analysed time stays the same: 8192 / 48000, 16384
    // / 96000 and 32768 / 192000 are all about 171 ms.
    for (const auto& [rate, size] :
         { std::pair { 44100.0, 8192 }, { 48000.0, 8192 }, { 96000.0, 16384 }, { 192000.0, 32768 } })
    {
        harness.prepare(rate, 512);
        EXPECT_EQ(fft.fftSize.load(), size) << rate;
        harness.processBlocks(4);
    }
    // The 32768 expected next is what the last round at 192 kHz left behind.
    fft.prepareToPlay_internal(std::numeric_limits<double>::quiet_NaN(), 512);
    EXPECT_EQ(fft.fftSize.load(), 32768) << "a rate that is no number changes nothing";
    harness.prepare(48000.0, 512);
    // 50 ms at 48 kHz are 2400 samples. The result is the next power of two above, 4096, although
    // 2048 would be nearer.
    fft.setResMs(50.0f, true);
    EXPECT_EQ(fft.fftSize.load(), 4096);
    // Sizes beyond reason are capped; a duration that is no number gives the smallest size.
    fft.setResolution(std::numeric_limits<int>::max(), true);
    EXPECT_EQ(fft.fftSize.load(), FFTProcessor::maximumSize);
    fft.setResMs(std::numeric_limits<float>::quiet_NaN(), true);
    EXPECT_EQ(fft.fftSize.load(), 1);
    // A finite duration whose sample count fits no int. Converting such a value unclamped is
    // undefined in C++, so the cap has to apply before the conversion.
    fft.setResMs(1.0e30f, true);
    EXPECT_EQ(fft.fftSize.load(), FFTProcessor::maximumSize);
}

TEST(FFTProcessor, PassesAudioUnchangedAndAllocatesNothing)
{
    // Made through the factory by type number, so this also shows that the number leads to this
    // class. The unique_ptr owns the effect; the pointer from the cast is only a view of it.
    std::unique_ptr<InternalPlugin> effect(InternalPlugin::CreatePluginInstance(FFTProcessor::typeNumber));
    auto* fft = dynamic_cast<FFTProcessor*>(effect.get());
    ASSERT_NE(fft, nullptr);
    EXPECT_EQ(fft->getName(), "FFT Processor");

    EffectHarness harness(*fft);
    harness.prepare(48000.0, 512);
    ASSERT_EQ(fft->fftSize.load(), 8192);
    // The base pipeline fades a newly prepared object in over 50 ms; after that every sample passes as it came.
    juce::AudioBuffer<float> copy(2, 512);
    harness.processBlocks(
        200,
        [&copy](juce::AudioBuffer<float>& b, int index) {
            Signals::whiteNoise(b, index + 1, 0.5f);
            copy.makeCopyOf(b);
        },
        [&copy](const juce::AudioBuffer<float>& b, int index) {
            // The 50 ms fade takes 2400 samples, not quite five blocks of 512. Skipping ten leaves
            // a margin, and from there on equality is exact. Each block has its own noise seed, so
            // a late or repeated block would show.
            if (index < 10)
                return;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ(b.getSample(c, i), copy.getSample(c, i)) << index;
        });

    // The difference feed and the engine's transforms, steady at 8192, allocate nothing either.
    juce::AudioBuffer<float> input(2, 512), processed(2, 512);
    Signals::whiteNoise(input, 3, 0.5f);
    processed.makeCopyOf(input);
    juce::Array<std::complex<float>> spectrum;
    spectrum.resize(8192);
    std::vector<float> samples(8192, 0.1f);
    // One call before the scope opens keeps first-use work out of the count, which is meant for
    // the steady state only.
    fft->process_difference(input, processed);
    AllocationCounter::Scope scope;
    for (int i = 0; i < 10; ++i)
    {
        fft->process_difference(input, processed);
        fft->calculateFFT(samples.data(), spectrum, true);
        fft->inverseFFT(samples.data(), spectrum);
    }
    EXPECT_EQ(scope.count(), 0u);
}

TEST(FFTProcessor, EngineTransformsAtTheLargestSizeAllocateNothing)
{
    FFTProcessor fft;
    fft.setResolution(32768, true);
    juce::Array<std::complex<float>> spectrum;
    spectrum.resize(32768);
    juce::Random random(9);
    std::vector<float> x(32768), back(32768);
    for (auto& v : x)
        v = random.nextFloat() - 0.5f;
    {
        // There is no warm-up call here: whatever the transforms need at 32768 must exist once
        // setResolution has returned. The arrays are sized before the scope so that their own
        // memory is not counted.
        AllocationCounter::Scope scope;
        fft.calculateFFT(x.data(), spectrum, false);
        fft.inverseFFT(back.data(), spectrum);
        EXPECT_EQ(scope.count(), 0u);
    }
    // The round trip has to give back the input at its own level, so no factor of the transform
    // size may remain. A step of 97 samples checks 338 points spread over the whole length.
    for (size_t i = 0; i < x.size(); i += 97)
        ASSERT_NEAR(back[i], x[i], 1.0e-4f) << i;

    // A short output takes only what fits; a short input is read as zeros beyond it.
    juce::Array<std::complex<float>> three;
    // The first bin depends on all 32768 inputs. If it equals that of the full spectrum, the short
    // array has limited only what is copied out, not the transform itself.
    three.resize(3);
    fft.calculateFFT(x.data(), three, false);
    EXPECT_EQ(three[0], spectrum[0]);
    fft.inverseFFT(back.data(), three);
}

TEST(FFTProcessor, TheFeedQueuesTheNewestSamplesOfABlockWhileEnabled)
{
    FFTProcessor fft;
    EffectHarness harness(fft);
    harness.prepare(44100.0, 10000);
    ASSERT_EQ(fft.fftSize.load(), 8192);

    auto block = sineBlock(10000, 440.0, 44100.0, 0.5f);
    feed(fft, block);
    // Of 10000 samples the queue keeps 8191, one less than the FFT size, as in a ring that leaves
    // one slot free to tell full from empty.
    EXPECT_EQ(fft.getNumReadyInQueue(), 8191);
    EXPECT_TRUE(fft.hasSignal.load());

    // Reading drains it; with "Enabled" at 0 nothing is queued and the time of the last data stays.
    fft.getMelSpectrum(128);
    EXPECT_EQ(fft.getNumReadyInQueue(), 0);
    fft.getEnabledParam().setParamValue(0.0f);
    // 7 is a marker: it survives the disabled feed below and must be overwritten by the enabled
    // one after it.
    fft.lastDataTime = 7;
    feed(fft, block);
    EXPECT_EQ(fft.getNumReadyInQueue(), 0);
    EXPECT_EQ(fft.lastDataTime.load(), 7u);

    // Silence is no signal; a cleared block counts as silence too.
    fft.getEnabledParam().setParamValue(1.0f);
    juce::AudioBuffer<float> quiet(2, 256);
    quiet.clear();
    feed(fft, quiet);
    EXPECT_FALSE(fft.hasSignal.load());
    // Silence still counts as data: the time is stamped although hasSignal goes false.
    EXPECT_NE(fft.lastDataTime.load(), 7u);
}

TEST(FFTProcessor, SpectrumReadsWaitForAnEighthOfNewAudio)
{
    FFTProcessor fft;
    EffectHarness harness(fft);
    harness.prepare(48000.0, 8192);
    ASSERT_EQ(fft.fftSize.load(), 8192);

    auto tone = sineBlock(8192, 1000.0, 48000.0, 0.5f);
    feed(fft, tone);
    const float* bands = fft.getMelSpectrum(128);
    // Copied out, since the returned pointer refers to the processor's own storage and the bands
    // are compared with later reads.
    const std::vector<float> first(bands, bands + 128);
    int loudest = 0, nearest = 0;
    // Maps a band's index to its centre in Hz. The loop below finds both the loudest band and the
    // one centred nearest 1000 Hz, and the two must be the same.
    const auto centre = [](int band) { return AudioSpectrumMel.convertFrom0to1((float) band / 128.0f); };
    for (int i = 0; i < 128; ++i)
    {
        if (first[(size_t) i] > first[(size_t) loudest])
            loudest = i;
        if (std::abs(centre(i) - 1000.0f) < std::abs(centre(nearest) - 1000.0f))
            nearest = i;
    }
    EXPECT_EQ(loudest, nearest);

    // Nothing new, then less than S/8 of a different sound: the previous bands come back.
    EXPECT_EQ(std::vector<float>(fft.getMelSpectrum(128), fft.getMelSpectrum(128) + 128), first);
    // An eighth of 8192 is 1024. One block of 1000 stays below that and the old bands return; the
    // second brings the total to 2000 and a new spectrum is computed.
    auto other = sineBlock(1000, 5000.0, 48000.0, 0.5f);
    feed(fft, other);
    const float* again = fft.getMelSpectrum(128);
    EXPECT_EQ(std::vector<float>(again, again + 128), first);
    feed(fft, other);
    const float* changed = fft.getMelSpectrum(128);
    EXPECT_NE(std::vector<float>(changed, changed + 128), first);

    // The plain magnitudes of the last S samples.
    feed(fft, tone);
    const float* magnitudes = fft.getCurrentFFT();
    // 1000 * 8192 / 48000 is 170.67, so the peak is expected at bin 171. Bin 513, near 3 kHz, lies
    // far from the tone and shows the floor.
    const int bin = (int) std::lround(1000.0 * 8192 / 48000.0);
    EXPECT_GT(magnitudes[bin], 100.0f * magnitudes[bin * 3]);
}

TEST(FFTProcessor, TheDifferenceReadGivesTheProcessedLevelOverTheInput)
{
    FFTProcessor fft;
    EffectHarness harness(fft);
    harness.prepare(48000.0, 2048);
    // The lowest bands are narrower than one spectrum index: they hold nothing, in either feed.
    juce::Array<std::complex<float>> ones;
    // A flat spectrum of ones makes a band's sum non-zero as soon as one index falls into it, so
    // the zeros at the bottom mark the bands too narrow to hold any. The search below ends because
    // higher bands do hold some.
    ones.insertMultiple(0, { 1.0f, 0.0f }, 8192);
    float linear[128];
    FFTProcessor::buildMelSpec(ones, linear, 128, 48000.0f, 0.0f, 0.0f, nullptr, false);
    int firstBandWithEnergy = 0;
    while (linear[firstBandWithEnergy] == 0.0f)
        ++firstBandWithEnergy;
    ASSERT_LT(firstBandWithEnergy, 10);

    juce::AudioBuffer<float> input(2, 2048), processed(2, 2048);
    for (const auto& [gain, expectedDb, tolerance] :
         { std::tuple { 1.0f, 0.0f, 0.01f }, { 0.5f, -6.02f, 0.05f }, { 2.0f, 6.02f, 0.05f } })
    {
        SCOPED_TRACE(gain);
        // Four blocks of 2048 fill the whole 8192-sample FFT, so nothing of the previous gain is
        // left when the difference is read. Input and processed are the same noise apart from the
        // gain, so each filled band must show that gain: 20 log10(0.5) is -6.02 dB.
        for (int b = 0; b < 4; ++b)
        {
            Signals::whiteNoise(input, 11 + b, 0.25f);
            processed.makeCopyOf(input);
            processed.applyGain(gain);
            fft.process_difference(input, processed);
        }
        const float* db = fft.getMelDiffSpec(128);
        for (int i = firstBandWithEnergy; i < 128; ++i)
            ASSERT_NEAR(db[i], expectedDb, tolerance) << "band " << i;
        // With nothing in either feed the ratio would be 0 / 0; an empty band must read as 0 dB,
        // not as infinity or NaN.
        for (int i = 0; i < firstBandWithEnergy; ++i)
            ASSERT_EQ(db[i], 0.0f) << "band " << i;
    }
}

TEST(FFTProcessor, TheMeasureRingFollowsThePlayHeadAndGivesFrames)
{
    FFTProcessor fft;
    EffectHarness harness(fft);
    harness.prepare(48000.0, 512);
    harness.processBlocks(10); // past the base pipeline's fade-in
    fft.stftEnabled = true;
    // 120 bpm in 4/4: one bar is 96000 samples, as long as the ring of the preparation. Twenty blocks of a
    // 750 Hz tone (bin 128 of 8192) from 1000 samples into the second bar.
    harness.getPlayHead().timeInSamples = 96000 + 1000;
    harness.processBlocks(20, [](juce::AudioBuffer<float>& b, int index) {
        // The phase carries the tone on from block to block. At 750 Hz a block of 512 samples
        // holds exactly 8 periods, so the blocks join without a step.
        Signals::sine(b, 750.0, 48000.0, 0.5f, 2.0 * juce::MathConstants<double>::pi * 750.0 * 512.0 * index / 48000.0);
    });
    EXPECT_EQ(fft.getSTFTLength(), 96000);
    EXPECT_EQ(fft.getSTFTWritePosition(), 1000 + 20 * 512);
    // The writer stands at 11240. The region from 11000 to 12024 contains that point and is
    // refused; the one starting at 12000 lies wholly ahead of it.
    EXPECT_FALSE(fft.is_STFT_available(11000, 1024));
    EXPECT_TRUE(fft.is_STFT_available(12000, 1024));
    // 95000 + 20000 wraps to 19000 and so runs over the writer at 11240; 95000 + 2000 wraps to
    // 1000 and ends before it.
    EXPECT_FALSE(fft.is_STFT_available(95000, 20000)) << "a region that wraps past the end";
    EXPECT_TRUE(fft.is_STFT_available(95000, 2000));

    // Made for 256 and then read at 8192: the read has to bring the frame to the new resolution.
    // Position and length come back as fractions of the bar.
    FFT_Frame frame(256);
    fft.read_STFT(1000, 8192, &frame);
    EXPECT_FALSE(frame.isEmpty);
    EXPECT_EQ(frame.getResolution(), 8192);
    EXPECT_FLOAT_EQ(frame.position, 1000.0f / 96000.0f);
    EXPECT_FLOAT_EQ(frame.length, 8192.0f / 96000.0f);
    EXPECT_NEAR(frame.timeData[0], 0.0f, 1.0e-6f);
    EXPECT_NEAR(frame.timeData[12],
                0.5f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 750.0 * 12 / 48000.0), 1.0e-5f);
    EXPECT_EQ(frame.timeData[8192], 0.0f) << "the second half is zeros";
    // A sine of amplitude A gives A * N / 2 in its bin, and the Hann window's mean of 0.5 halves
    // that: 0.5 * 8192 / 4 = 1024, with 1 % allowed.
    EXPECT_NEAR(frame.bins[128].magnitude, 0.5f * 8192.0f / 4.0f, 0.01f * 1024.0f);
    EXPECT_GT(frame.bins[128].magnitude, 100.0f * frame.bins[140].magnitude);

    // 3/4 makes a bar of 72000: the reader builds that ring, the audio thread goes on meanwhile and only
    // notes the length (the harness counts every block's allocations: there are none).
    harness.getPlayHead().numerator = 3;
    harness.processBlocks(2);
    EXPECT_EQ(fft.getSTFTLength(), 96000);
    EXPECT_EQ(fft.getMeasureRingLength(), 72000);
    // The new length is checked only after one more block has run: a block notes the request, this
    // call builds the ring, and the audio side goes on with it.
    fft.serviceRingRequest();
    harness.processBlocks(1);
    EXPECT_EQ(fft.getSTFTLength(), 72000);

    // A host's tempo near zero asks for a ring of 64 s, not of a bar that long.
    harness.getPlayHead().bpm = 1.0e-6;
    // Three beats at this tempo last 1.8e8 seconds. The ring stops at 64 * 48000 = 3072000 samples
    // instead.
    harness.processBlocks(1);
    fft.serviceRingRequest();
    harness.processBlocks(1);
    EXPECT_EQ(fft.getSTFTLength(), 64 * 48000);

    fft.resetSTFT();
    EXPECT_EQ(fft.getSTFTWritePosition(), 0);
}

TEST(FFTProcessor, NoteNames)
{
    FFTProcessor fft;
    EXPECT_EQ(fft.getNoteName(), "");
    fft.currentNote = 61;
    // The octave is the note number divided by 12, rounded down: 61 / 12 gives 5, and the
    // remainder 1 is C#. Natural notes carry an extra space so that the names are equally wide.
    EXPECT_EQ(fft.getNoteName(), "C# 5");
    fft.currentNote = 60;
    EXPECT_EQ(fft.getNoteName(), "C  5");
    // 120 would start octave 10, which has no name here; the result is empty, as it is before any
    // note is set.
    fft.currentNote = 120;
    EXPECT_EQ(fft.getNoteName(), "");
    EXPECT_TRUE(fft.getNoteResponse(0, 0, 0).isEmpty());
}

TEST(FFTProcessor, ASlotSavedWithItReloadsItThoughTheMenusDoNotOfferIt)
{
    const TemporaryMakerFolders folders;
    FFTProcessor probe;
    const auto description = probe.getPluginDescription();
    EffectsHost chain;
    auto slot = chain.getPluginRef(0);
    // The slot is asked whether it is loaded only after the message loop has run, so loading may
    // finish there.
    slot->loadPlugin(description, true);
    pump();
    ASSERT_TRUE(slot->isLoaded());
    EXPECT_EQ(chain.getEffect(0)->getUID(), FFTProcessor::typeNumber);

    juce::ValueTree scene("scene");
    chain.saveEffectsChain(scene);
    EffectsHost reloaded;
    reloaded.loadEffectsChain(scene);
    pump();
    ASSERT_NE(reloaded.getEffect(0), nullptr);
    EXPECT_EQ(reloaded.getEffect(0)->getUID(), FFTProcessor::typeNumber);
    // ... and saves under the identifier it was saved with.
    juce::ValueTree again("scene");
    // Saving the reloaded chain closes the circle: the identifier has to survive save, load and
    // save, or a scene would change its meaning each time it is stored.
    reloaded.saveEffectsChain(again);
    EXPECT_EQ(again.getChild(0).getChild(0)["pluginName"].toString(), description.createIdentifierString());

    // An identifier of a type no built-in has still finds nothing.
    EXPECT_EQ(KnownPlugins::findType("custom-Unknown-1-63"), nullptr);
}
