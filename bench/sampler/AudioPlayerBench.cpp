// The preview player's block at the master's internal rate (88200 Hz for a 44100 Hz host), 512 samples:
// the share it adds to the mix, beside the plain juce::AudioBuffer add of a block that it amounts to.
#include "sampler/AudioPlayer.h"
#include "support/Signals.h"
#include "support/TemporaryMakerFolders.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double rate = 88200.0;
constexpr int blockSize = 512;

juce::File writeTone(const juce::File& file)
{
    juce::AudioBuffer<float> audio(2, (int) (rate * 3.0));
    Signals::sine(audio, 1000.0, rate, 0.25f);
    auto stream = file.createOutputStream();
    juce::WavAudioFormat wav;
    // The writer takes over the released stream. Its destructor completes the file as this
    // function returns, before the caller opens it.
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.release(), rate, 2, 32, {}, 0));
    writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    return file;
}

void BM_AudioPlayer_Block(benchmark::State& state)
{
    // Declared before the player, so it is destroyed after it and the folder object outlives its
    // user.
    TemporaryMakerFolders folders;
    const auto file = writeTone(folders.getRoot().getChildFile("tone.wav"));
    AudioPlayer player;
    player.prepareToPlay(blockSize, rate);
    player.play(file.getFullPathName());
    juce::AudioBuffer<float> mix(2, blockSize);
    Signals::sine(mix, 220.0, rate, 0.1f);
    for (auto _ : state)
    {
        // The tone has 264600 samples, about 517 blocks, far fewer than a long run may ask for.
        // Without the restart, later iterations would time a player that is no longer playing.
        if (! player.isPlaying())
            player.play(0);
        player.getNextAudioBlock(juce::AudioSourceChannelInfo(mix));
        benchmark::DoNotOptimize(mix.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_AudioBuffer_AddFrom(benchmark::State& state)
{
    juce::AudioBuffer<float> preview(2, (int) (rate * 3.0)), mix(2, blockSize);
    Signals::sine(preview, 1000.0, rate, 0.25f);
    Signals::sine(mix, 220.0, rate, 0.1f);
    int position = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            mix.addFrom(c, 0, preview, c, position, blockSize);
        // Moves on only if the block after this one still fits. Position 263168 advances to
        // 263680, whose block ends at 264192; from there 263680 + 1024 exceeds 264600, so reading
        // returns to 0.
        position = position + 2 * blockSize < preview.getNumSamples() ? position + blockSize : 0;
        benchmark::DoNotOptimize(mix.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
} // namespace

BENCHMARK(BM_AudioPlayer_Block);
BENCHMARK(BM_AudioBuffer_AddFrom);
