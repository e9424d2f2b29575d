// The library preview in the plug-in's processor created in this process: the browser's player is the
// shared data's, which the bundle loaded through VST3 would keep to itself.
#include "framework/shared/MySharedData.h"
#include "sampler/AudioPlayer.h"
#include "sampler/PreviewTestFiles.h"
#include "support/ProcessorFixture.h"
#include "support/TemporaryMakerFolders.h"

#include <gtest/gtest.h>

// Renders blocks of the processor into a vector, first with no preview and then with one playing,
// and compares RMS levels over stretches of time. The shared pointer gives the test the same
// MySharedData object the processor uses in this process, so a play() called here is heard in the
// rendered blocks. The baseline has to be taken before play(), since the end of the output is
// compared with it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
double rmsOf(const std::vector<float>& x, double fromSeconds, double toSeconds, double rate)
{
    // The end is clipped to what was recorded: one second asks for 44100 samples, but 86 blocks of
    // 512 hold 44032. A range starting past the end gives 0.
    const auto from = (size_t) (fromSeconds * rate), to = std::min(x.size(), (size_t) (toSeconds * rate));
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * (double) x[i];
    return to > from ? std::sqrt(sum / (double) (to - from)) : 0.0;
}
} // namespace

TEST(InProcessPreview, APreviewPlaysOnTheOutputForThreeSecondsOfInternalSamples)
{
    TemporaryMakerFolders folders;
    constexpr double rate = 44100.0;
    const float amplitude = juce::Decibels::decibelsToGain(-12.0f);
    const auto file = PreviewTestFiles::writeWav(folders.getRoot().getChildFile("tone.wav"), rate, (int) (10 * rate),
                                                 1000.0, amplitude);

    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    ProcessorFixture fixture(*processor);
    ASSERT_TRUE(fixture.prepare(rate, 512));

    std::vector<float> out;
    const auto record = [&out](const juce::AudioBuffer<float>& block, const juce::MidiBuffer&, int) {
        out.insert(out.end(), block.getReadPointer(0), block.getReadPointer(0) + block.getNumSamples());
    };
    fixture.processBlocks((int) (rate / 512), {}, record);
    const double baseline = rmsOf(out, 0.0, 1.0, rate);
    out.clear();

    juce::SharedResourcePointer<MySharedData> shared;
    auto* preview = shared->getPreviewPlayer();
    ASSERT_EQ(preview->getPlayerRate(), 88200);
    preview->play(file.getFullPathName());
    ASSERT_TRUE(preview->isPlaying());
    fixture.processBlocks((int) (8.0 * rate / 512), {}, record);
    EXPECT_FALSE(preview->isPlaying());

    const double expected = (double) amplitude / std::sqrt(2.0);
    // Twelve windows, the last ending at 6.0 s: 264600 samples at 44100 Hz, as many as three
    // seconds hold at 88200 Hz. Each skips its first 50 ms, which keeps the preview's onset out of
    // the first.
    for (double t = 0.0; t < 5.9; t += 0.5)
    {
        SCOPED_TRACE(t);
        EXPECT_NEAR(juce::Decibels::gainToDecibels(rmsOf(out, t + 0.05, t + 0.5, rate) / expected), 0.0, 0.5);
    }
    EXPECT_NEAR(rmsOf(out, 6.1, 8.0, rate), baseline, 1e-5) << "after the preview the output is as without it";
    preview->stop();
}
