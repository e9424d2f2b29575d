#include "framework/shared/MySharedData.h"
#include "sampler/player/SamplePlayer.h"
#include "support/Signals.h"
#include "ui/sampler/SamplerPad.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

// One frame of the deck's five pads: each 58 x 58 pad rebuilds its scrolling waveform (a quarter of a bar
// around the play position, from the clip's RMS cache), beside juce::AudioThumbnail drawing the same span
// of the same clip five times at the same size.
namespace
{
constexpr double rate = 44100.0;
constexpr int padSize = 58;
constexpr int numPads = 5;

const juce::AudioBuffer<float>& tenSeconds()
{
    static const juce::AudioBuffer<float> clip = [] {
        juce::AudioBuffer<float> b(2, (int) (rate * 10.0));
        Signals::sweep(b, 50.0, 5000.0, rate, 0.5f);
        return b;
    }();
    return clip;
}

struct PlayingPad
{
    PlayingPad()
    {
        player.getSharedData().setInternalSampleRate((float) rate);
        player.getClip().setSampleRate((float) rate);
        player.getClip().setBuffer(tenSeconds());
        pad = std::make_unique<SamplerPad>(&player);
        pad->setSize(padSize, padSize);
    }
    SamplePlayer player;
    std::unique_ptr<SamplerPad> pad;
};
} // namespace

static void BM_SamplerPad_BuildWavePathFivePads(benchmark::State& state)
{
    std::array<PlayingPad, numPads> pads;
    juce::Image screen(juce::Image::ARGB, padSize, padSize, true);
    juce::Graphics g(screen);
    for (auto _ : state)
        for (auto& p : pads)
        {
            p.pad->build_wave_path(g);
            benchmark::DoNotOptimize(p.pad->getWavePath().getBounds());
        }
}
BENCHMARK(BM_SamplerPad_BuildWavePathFivePads)->Unit(benchmark::kMicrosecond);

static void BM_JuceAudioThumbnail_DrawChannelsFivePads(benchmark::State& state)
{
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache cache(1);
    juce::AudioThumbnail thumbnail(512, formats, cache);
    const auto& clip = tenSeconds();
    thumbnail.reset(2, rate, clip.getNumSamples());
    thumbnail.addBlock(0, clip, 0, clip.getNumSamples());
    juce::SharedResourcePointer<MySharedData> shared;
    // The same span: a quarter of a bar at the shared tempo, around the clip's start.
    const double span = (double) shared->getMeasureLengthSamples() / 4.0 / rate;
    juce::Image screen(juce::Image::ARGB, padSize, padSize, true);
    for (auto _ : state)
        for (int i = 0; i < numPads; ++i)
        {
            juce::Graphics g(screen);
            g.setColour(juce::Colours::white);
            thumbnail.drawChannels(g, { 0, 0, padSize, padSize }, 0.0, span, 1.0f);
        }
}
BENCHMARK(BM_JuceAudioThumbnail_DrawChannelsFivePads)->Unit(benchmark::kMicrosecond);
