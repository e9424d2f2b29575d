/*
 * Tests the sampler's clip: loading with rate conversion, saving, fades, the RMS overview, scenes,
 * and reads from an audio thread. Most tests write a generated tone into a temporary folder, load
 * it and compare the clip's buffer with lengths and levels worked out by hand. Passing true to
 * loadFileToClip gives a finished load on return; otherwise a loader thread does the work, and
 * change messages arrive while waitFor runs the message loop. The fixture's clip runs at 48000 Hz
 * unless a test sets another rate, so files at 44100 Hz come out longer.
 */
#include "sampler/AudioClip.h"

#include "support/Meters.h"
#include "support/Signals.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
// Channels after the first carry half the level, so swapped or merged channels would differ. With
// the default amplitude the peaks are 0.5 and 0.25.
juce::AudioBuffer<float> tone(int channels, int length, double frequency, double rate, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> b(channels, length);
    const auto s = Signals::sine(frequency, rate, length, amplitude);
    for (int c = 0; c < channels; ++c)
        b.copyFrom(c, 0, s.data(), length, c == 0 ? 1.0f : 0.5f);
    return b;
}

// The assertions in here return from this helper only; the calling test goes on after recording
// the failure. The file is complete once the writer is destroyed at the end of the function.
void writeAudio(const juce::File& file, juce::AudioFormat&& format, const juce::AudioBuffer<float>& b, double rate,
                int bits)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    ASSERT_TRUE(stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(stream.get(), rate, (unsigned int) b.getNumChannels(), bits, {}, 0));
    ASSERT_NE(writer, nullptr);
    // The writer owns the stream once it has been created. Releasing it earlier would leak the
    // stream when createWriterFor fails, and not releasing it would delete it twice.
    stream.release();
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(b, 0, b.getNumSamples()));
}

// Returns null when the file can't be opened or no basic format reads it. The caller owns the
// reader, which does not need the format manager after this.
std::unique_ptr<juce::AudioFormatReader> openReader(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader>(formats.createReaderFor(file));
}

// Runs the message loop in slices of 5 ms between checks, so it belongs on the message thread. The
// condition is evaluated once more for the result, so it should stay true once met.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return condition();
}

// A ChangeBroadcaster may merge several changes into one callback, so the tests ask for a count
// above zero and not for an exact number.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

struct AudioClipTest : ::testing::Test
{
    AudioClipTest() { clip.setSampleRate(48000.0f); }

    juce::File folder() const { return folders.getRoot().getChildFile("audio"); }

    // Declared before the clip because members are destroyed in reverse order: the clip goes while
    // its files still exist.
    TemporaryMakerFolders folders;
    AudioClip clip;
};
} // namespace

TEST_F(AudioClipTest, FileIsConvertedToTheClipRate)
{
    const auto file = folder().getChildFile("tone.wav");
    writeAudio(file, juce::WavAudioFormat(), tone(2, 44100, 1000.0, 44100.0), 44100.0, 24);

    ASSERT_TRUE(clip.loadFileToClip(file, true));
    EXPECT_EQ(clip.getBuffer().getNumChannels(), 2);
    // 44100 frames are one second, which makes 48000 frames at the clip's rate.
    EXPECT_EQ(clip.getBuffer().getNumSamples(), (int) std::ceil(44100.0 * 48000.0 / 44100.0));
    EXPECT_EQ(clip.getFile(), file);
    EXPECT_FALSE(clip.isLoading());

    // The tone keeps its pitch in seconds and its level.
    const float* left = clip.getBuffer().getReadPointer(0);
    // Skips 4800 samples at each end to keep the resampler's edges and the fades out of the
    // measurement. The tone has 48 samples per cycle, so the 38400 measured hold 800 whole cycles.
    EXPECT_NEAR(Meters::gainDbAt(left + 4800, 38400, 1000.0 / 48000.0, 0.5), 0.0, 0.1);
}

TEST_F(AudioClipTest, EveryReadableFormatLoadsAndMonoFillsBothChannels)
{
    struct Case
    {
        const char* name;
        // A factory, since the formats are used through their abstract base and can't be stored
        // here by value.
        std::function<juce::AudioFormat*()> make;
    };
    const Case cases[] {
        { "mono.wav", [] { return new juce::WavAudioFormat(); } },
        { "mono.aif", [] { return new juce::AiffAudioFormat(); } },
        { "mono.aiff", [] { return new juce::AiffAudioFormat(); } },
        { "mono.flac", [] { return new juce::FlacAudioFormat(); } },
    };
    for (const auto& c : cases)
    {
        const auto file = folder().getChildFile(c.name);
        std::unique_ptr<juce::AudioFormat> format(c.make());
        // std::move is just a cast to the parameter's type; the format object is not moved from
        // and stays owned by the pointer.
        writeAudio(file, std::move(*format), tone(1, 4800, 440.0, 48000.0), 48000.0, 16);

        AudioClip mono;
        mono.setSampleRate(48000.0f);
        ASSERT_TRUE(mono.loadFileToClip(file, true)) << c.name;
        const auto& b = mono.getBuffer();
        ASSERT_EQ(b.getNumSamples(), 4800) << c.name;
        // Exact equality: the mono channel is copied to both sides, not scaled or panned.
        // Asserting stops at the first difference instead of reporting thousands.
        for (int n = 0; n < 4800; ++n)
            ASSERT_EQ(b.getSample(0, n), b.getSample(1, n)) << c.name << ", sample " << n;
        // Two silent channels would pass the comparison above, so the level is checked against the
        // tone's peak of 0.5 too.
        EXPECT_GT(b.getMagnitude(0, 0, 4800), 0.4f) << c.name;
    }
}

TEST_F(AudioClipTest, WavSavesAsBitExactFloatAndFlacAs24Bit)
{
    clip.setSampleRate(44100.0f);
    clip.setBuffer(tone(2, 5000, 330.0, 44100.0, 0.9f));
    // The saved file is compared with what the clip holds, not with the tone passed in, because
    // setBuffer may fade the ends.
    const auto& held = clip.getBuffer();

    struct Case
    {
        const char* name;
        unsigned int bits;
        bool floating;
        float tolerance;
    };
    // The float file must match exactly. For 24 bits the tolerance is 1 / 2^23, one step of the
    // integer format.
    for (const auto& c : { Case { "saved.wav", 32, true, 0.0f }, Case { "saved.flac", 24, false, 1.0f / 8388608.0f } })
    {
        // No other code here creates the "out" folder, so the first save has to make it.
        const auto target = folder().getChildFile("out").getChildFile(c.name);
        ASSERT_TRUE(clip.saveClipToFile(target)) << c.name;
        EXPECT_EQ(clip.getFile(), target);

        const auto reader = openReader(target);
        ASSERT_NE(reader, nullptr) << c.name;
        EXPECT_EQ(reader->bitsPerSample, c.bits) << c.name;
        EXPECT_EQ(reader->usesFloatingPointData, c.floating) << c.name;
        EXPECT_EQ(reader->sampleRate, 44100.0);
        ASSERT_EQ(reader->lengthInSamples, 5000);

        juce::AudioBuffer<float> back(2, 5000);
        reader->read(&back, 0, 5000, 0, true, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < 5000; ++n)
                ASSERT_NEAR(back.getSample(ch, n), held.getSample(ch, n), c.tolerance) << c.name << " " << n;
    }
}

TEST_F(AudioClipTest, FailedSaveLeavesTheOldTargetWhole)
{
    const auto target = folder().getChildFile("keep.wav");
    writeAudio(target, juce::WavAudioFormat(), tone(2, 1000, 440.0, 48000.0), 48000.0, 16);
    juce::MemoryBlock before;
    target.loadFileAsData(before);

    // A stop request to the clip's thread (as clear() or destruction sends) interrupts a save.
    clip.setBuffer(tone(2, 5000, 880.0, 48000.0));
    // The flag is set whether or not the thread is running, which makes the interruption
    // repeatable without any timing.
    clip.signalThreadShouldExit();
    EXPECT_FALSE(clip.saveClipToFile(target));
    EXPECT_EQ(target.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1) << "no temporary file left";

    juce::MemoryBlock after;
    target.loadFileAsData(after);
    EXPECT_EQ(after, before);
}

TEST_F(AudioClipTest, MissingUnreadableAndEmptyFilesEmptyTheClip)
{
    const auto good = folder().getChildFile("good.wav");
    writeAudio(good, juce::WavAudioFormat(), tone(2, 4800, 440.0, 48000.0), 48000.0, 16);

    // The fixed seed gives the same noise in each run.
    juce::Random random(11);
    juce::MemoryBlock noise(20000);
    random.fillBitsRandomly(noise.getData(), noise.getSize());
    const auto noiseWav = folder().getChildFile("noise.wav");
    noiseWav.replaceWithData(noise.getData(), noise.getSize());
    const auto emptyFlac = folder().getChildFile("empty.flac");
    emptyFlac.create();
    const auto emptyMp3 = folder().getChildFile("empty.mp3");
    emptyMp3.create();
    // A well-formed file with no frames: it can be opened, yet must count as a failed load.
    const auto headerOnly = folder().getChildFile("header.wav");
    writeAudio(headerOnly, juce::WavAudioFormat(), juce::AudioBuffer<float>(2, 0), 48000.0, 16);

    for (const auto& bad : { folder().getChildFile("missing.wav"), noiseWav, emptyFlac, emptyMp3, headerOnly })
    {
        // Refills the clip before each bad file; otherwise the checks for emptiness would hold
        // from the round before.
        ASSERT_TRUE(clip.loadFileToClip(good, true));
        ASSERT_GT(clip.getBuffer().getNumSamples(), 0);

        EXPECT_FALSE(clip.loadFileToClip(bad, true)) << bad.getFileName();
        EXPECT_EQ(clip.getBuffer().getNumSamples(), 0) << bad.getFileName();
        // The file has to be forgotten along with the audio. If the good file stayed current,
        // loading it in the next round would reload nothing and leave the clip empty.
        EXPECT_EQ(clip.getFile(), juce::File()) << bad.getFileName();
        EXPECT_FALSE(clip.isLoading()) << bad.getFileName();
    }

    // Random bytes named ".mp3" may or may not parse as frames; either way nothing crashes.
    const auto noiseMp3 = folder().getChildFile("noise.mp3");
    noiseMp3.replaceWithData(noise.getData(), noise.getSize());
    clip.loadFileToClip(noiseMp3, true);
    EXPECT_FALSE(clip.isLoading());
}

TEST_F(AudioClipTest, LoadingTheCurrentFileAgainReloadsNothing)
{
    const auto file = folder().getChildFile("a.wav");
    writeAudio(file, juce::WavAudioFormat(), tone(2, 4800, 440.0, 48000.0), 48000.0, 16);
    ASSERT_TRUE(clip.loadFileToClip(file, true));

    // The 10 samples are a marker: a real reload would bring back 4800. Setting a buffer leaves
    // the current file as it was, so the second load still finds it current.
    clip.setBuffer(juce::AudioBuffer<float>(2, 10));
    EXPECT_TRUE(clip.loadFileToClip(file, true));
    EXPECT_EQ(clip.getBuffer().getNumSamples(), 10);
}

TEST_F(AudioClipTest, StorePreviewIsDeletedOnlyBelowTheDownloadsFolder)
{
    const auto write = [](const juce::File& f) {
        f.getParentDirectory().createDirectory();
        f.replaceWithText("x");
    };
    // The preview belonging to loop.wav is loop_p.mp3 in the same folder. other_p.mp3 is a
    // neighbour that has to survive the load.
    const auto downloaded = downloadDirectory().getChildFile("API/Media/7/pack/loop.wav");
    const auto own = folder().getChildFile("loop.wav");
    for (const auto& f : { downloaded, own })
    {
        writeAudio(f, juce::WavAudioFormat(), tone(2, 4800, 440.0, 48000.0), 48000.0, 16);
        write(f.getSiblingFile("loop_p.mp3"));
        write(f.getSiblingFile("other_p.mp3"));
    }

    ASSERT_TRUE(clip.loadFileToClip(downloaded, true));
    EXPECT_FALSE(downloaded.getSiblingFile("loop_p.mp3").exists());
    EXPECT_TRUE(downloaded.getSiblingFile("other_p.mp3").exists());

    ASSERT_TRUE(clip.loadFileToClip(own, true));
    EXPECT_TRUE(own.getSiblingFile("loop_p.mp3").exists()) << "a user's own file is never deleted";
}

TEST_F(AudioClipTest, LoaderThreadLoadsAndAnnouncesIt)
{
    const auto file = folder().getChildFile("async.flac");
    writeAudio(file, juce::FlacAudioFormat(), tone(2, 44100, 440.0, 44100.0), 44100.0, 16);

    ChangeCounter changes;
    clip.addChangeListener(&changes);
    // Without a second argument the call returns true as soon as the load is under way, before the
    // audio is there.
    ASSERT_TRUE(clip.loadFileToClip(file.getFullPathName()));
    EXPECT_TRUE(clip.isLoading() || clip.isThreadRunning());
    EXPECT_FALSE(clip.isReadyForAudio());

    // The change message travels through the message loop and can trail the finished buffer, so
    // both are awaited together.
    ASSERT_TRUE(waitFor([&] { return clip.isReadyForAudio() && changes.count > 0; }));
    EXPECT_EQ(clip.getBuffer().getNumSamples(), 48000);
    // The counter is a local and goes before the fixture's clip, which would otherwise keep a
    // dangling listener.
    clip.removeChangeListener(&changes);
}

TEST_F(AudioClipTest, ClearDuringALongLoadReturnsPromptly)
{
    const auto file = folder().getChildFile("long.wav");
    // Two minutes of stereo, 5292000 frames, so that clear() has a good chance of meeting the load
    // halfway.
    writeAudio(file, juce::WavAudioFormat(), tone(2, 44100 * 120, 440.0, 44100.0), 44100.0, 16);

    ChangeCounter changes;
    clip.addChangeListener(&changes);
    ASSERT_TRUE(clip.loadFileToClip(file, false));
    juce::Thread::sleep(5);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    clip.clear();
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 2000.0);

    // The loader has ended by the time clear() returns, so it can't put audio back into the
    // emptied clip.
    EXPECT_FALSE(clip.isThreadRunning());
    EXPECT_FALSE(clip.isLoading());
    EXPECT_EQ(clip.getBuffer().getNumSamples(), 0);
    EXPECT_EQ(clip.getFile(), juce::File());
    EXPECT_TRUE(waitFor([&] { return changes.count > 0; }));
    clip.removeChangeListener(&changes);
}

TEST_F(AudioClipTest, FadesGuardOnlyEndsThatAreNotSilent)
{
    // 10 ms at 48000 Hz is 480 samples.
    juce::AudioBuffer<float> ones(2, 2000);
    ones.clear();
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(ones.getWritePointer(c), 1.0f, 2000);

    clip.setBuffer(ones);
    const auto& b = clip.getBuffer();
    // The gain rises as n / 480, giving 0 at sample 0, 0.5 at 240 and 1 at 480. At the far end it
    // is (2000 - n) / 480, so the last sample keeps 1 / 480 and does not reach zero.
    EXPECT_EQ(b.getSample(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(b.getSample(1, 240), 0.5f);
    EXPECT_EQ(b.getSample(0, 480), 1.0f);
    EXPECT_NEAR(b.getSample(0, 1999), 1.0f / 480.0f, 1e-6f);

    // With the first and last samples silent in both channels no fade is applied: sample 1 stays
    // at 1.0, where a fade would have left 1 / 480.
    auto silentEnds = ones;
    silentEnds.setSample(0, 0, 0.0f);
    silentEnds.setSample(1, 0, 0.0f);
    silentEnds.setSample(0, 1999, 0.0f);
    silentEnds.setSample(1, 1999, 0.0f);
    clip.setBuffer(silentEnds);
    EXPECT_EQ(clip.getBuffer().getSample(0, 1), 1.0f);
    EXPECT_EQ(clip.getBuffer().getSample(0, 1998), 1.0f);

    // One sample short of 2 * 480 = 960, the least that holds both fades without overlap.
    juce::AudioBuffer<float> shortOnes(2, 959);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(shortOnes.getWritePointer(c), 1.0f, 959);
    clip.setBuffer(shortOnes);
    EXPECT_EQ(clip.getBuffer().getSample(0, 0), 1.0f) << "shorter than two fades: untouched";
}

TEST_F(AudioClipTest, OverviewMeasuresTheRmsOfEachBin)
{
    // Left: a sine of amplitude 0.5 (RMS 0.3536); right: a constant 0.25 (the 10 ms fades only touch the ends).
    juce::AudioBuffer<float> b(2, 48000);
    // 750 Hz at 48000 Hz is 64 samples per cycle, so bins of 512, 256 and 128 hold 8, 4 and 2
    // whole cycles and their RMS does not depend on the phase.
    const auto s = Signals::sine(750.0, 48000.0, 48000, 0.5);
    b.copyFrom(0, 0, s.data(), 48000);
    juce::FloatVectorOperations::fill(b.getWritePointer(1), 0.25f, 48000);
    clip.setBuffer(b);
    EXPECT_EQ(clip.getRmsBinSize(), 512.0f);

    EXPECT_NEAR(clip.getCachedRMS(10240, 1024, 0), 0.5f / std::sqrt(2.0f), 2e-3f);
    EXPECT_EQ(clip.getRmsBinSize(), 512.0f) << "bins of 512 suit a window of 1024";
    clip.buildCachedArray(256.0f);
    // The integer division gives 187 full bins; one more covers the 128 samples left over.
    EXPECT_EQ(clip.getNumRmsBins(), 48000 / 256 + 1);

    // window / bin + 3 bins are averaged: with bins of 256 and a window of 1024, 7 bins.
    const float left = clip.getCachedRMS(10240, 1024, 0);
    EXPECT_NEAR(left, 0.5f / std::sqrt(2.0f), 2e-3f);
    EXPECT_NEAR(clip.getCachedRMS(10240, 1024, 1), 0.25f, 1e-6f);
    // Channel -1 gives the mean of the two channels' values, here about (0.3536 + 0.25) / 2 =
    // 0.3018.
    EXPECT_NEAR(clip.getCachedRMS(10240, 1024, -1), (left + 0.25f) / 2.0f, 1e-6f);
    EXPECT_EQ(clip.getCachedRMS(48001, 1024, 0), 0.0f) << "beyond the end";

    // A window of 128 is narrower than the bins of 256, which is what triggers the rebuild.
    EXPECT_NEAR(clip.getCachedRMS(20000, 128, 1), 0.25f, 1e-6f);
    EXPECT_EQ(clip.getRmsBinSize(), 128.0f) << "a finer window rebuilds the overview";

    // The points start at zero, so the value expected below is the channel mean of about 0.3018
    // alone.
    std::vector<float> points(10, 0.0f);
    clip.addToArray(points.data(), 24000, 10, 4800);
    EXPECT_NEAR(points[5], (0.5f / std::sqrt(2.0f) + 0.25f) / 2.0f, 0.01f);
}

TEST_F(AudioClipTest, ScenesStoreThePathAndRestoreTheClip)
{
    const auto file = folder().getChildFile("scene clip.wav");
    writeAudio(file, juce::WavAudioFormat(), tone(2, 4800, 440.0, 48000.0), 48000.0, 16);
    ASSERT_TRUE(clip.loadFileToClip(file, true));

    juce::ValueTree node("samplePlayer");
    clip.saveScene(node);
    EXPECT_EQ(node["path"].toString(), file.getFullPathName());
    EXPECT_EQ(node["fileToLoad"].toString(), file.getFullPathName());

    // Loads the scene into a fresh clip and waits for its audio. The checks are EXPECT because the
    // ASSERT macros need a function returning void, and this one returns the file.
    const auto restoredFile = [](const juce::ValueTree& scene) {
        AudioClip target;
        target.setSampleRate(48000.0f);
        target.loadScene(scene);
        EXPECT_TRUE(waitFor([&] { return target.isReadyForAudio(); }));
        EXPECT_GT(target.getBuffer().getNumSamples(), 0);
        return target.getFile();
    };
    EXPECT_EQ(restoredFile(node), file);

    // A Windows-style path of the same file.
    juce::ValueTree windows("samplePlayer");
    // Turns a path like /tmp/a.wav into C:\tmp\a.wav; loading has to drop the drive and turn the
    // slashes back.
    windows.setProperty("path", "C:" + file.getFullPathName().replaceCharacter('/', '\\'), nullptr);
    EXPECT_EQ(restoredFile(windows), file);

    // An older scene nests the clip one level deeper.
    juce::ValueTree legacy("samplePlayer");
    // The outer path names no existing file, so the clip can only be restored from the child node.
    legacy.setProperty("path", "/nowhere/gone.wav", nullptr);
    legacy.appendChild(juce::ValueTree("AudioClip").setProperty("path", file.getFullPathName(), nullptr), nullptr);
    EXPECT_EQ(restoredFile(legacy), file);

    // An empty path leaves the clip as it is; a relative one clears it.
    juce::ValueTree empty("samplePlayer");
    empty.setProperty("path", "", nullptr);
    clip.loadScene(empty);
    EXPECT_EQ(clip.getFile(), file);
    juce::ValueTree relative("samplePlayer");
    relative.setProperty("path", "audio/scene clip.wav", nullptr);
    clip.loadScene(relative);
    EXPECT_EQ(clip.getBuffer().getNumSamples(), 0);

    // A fresh node, so that no property from the earlier save remains. The cleared clip writes an
    // empty path and leaves out fileToLoad.
    juce::ValueTree afterClear("samplePlayer");
    clip.saveScene(afterClear);
    EXPECT_EQ(afterClear["path"].toString(), "");
    EXPECT_FALSE(afterClear.hasProperty("fileToLoad"));
}

// A player's audio thread reads the clip block by block while the user clears, sets and loads it: no open
// read may see the buffer change under it.
TEST_F(AudioClipTest, BufferNeverChangesUnderAnOpenAudioRead)
{
    const auto file = folder().getChildFile("swap.wav");
    writeAudio(file, juce::WavAudioFormat(), tone(2, 9600, 440.0, 44100.0), 44100.0, 16);
    // 30000 samples against about 10449 for the converted file and 0 after clear(), so a swap
    // during a read shows up as a changed length or data pointer.
    const auto other = tone(2, 30000, 220.0, 48000.0);

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 }, changedUnderRead { 0 };
    std::thread audio([&] {
        while (! stop)
        {
            // Opened and closed again on each pass, also when the loop continues early, which
            // gives the other thread gaps in which to change the buffer.
            const AudioClip::ScopedAudioRead read(clip);
            if (! read.canRead())
                continue;
            const auto& b = read.getBuffer();
            const int length = b.getNumSamples();
            const float* left = length > 0 ? b.getReadPointer(0) : nullptr;
            // Volatile keeps the compiler from dropping the sums, which would leave the read open
            // for next to no time.
            volatile float sum = 0.0f; // a block's worth of time spent reading
            for (int pass = 0; pass < 4; ++pass)
                for (int n = 0; n < length; ++n)
                    sum = sum + left[n];
            if (b.getNumSamples() != length || (length > 0 && b.getReadPointer(0) != left))
                ++changedUnderRead;
            ++reads;
        }
    });

    // Even rounds load before returning and odd ones on the loader thread, so clear() also gets to
    // meet a load under way.
    for (int round = 0; round < 40; ++round)
    {
        clip.setBuffer(other);
        juce::Thread::sleep(1);
        clip.loadFileToClip(file, round % 2 == 0);
        juce::Thread::sleep(1);
        clip.clear();
    }
    stop = true;
    // The thread uses these locals by reference and has to end before they go.
    audio.join();

    // Without a single completed read the next check would pass for no reason.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(changedUnderRead.load(), 0);
}
