/*
 * Times two renderers of one generated sweep and reports both through reportBlocks, so their
 * counters compare directly. The players read their speed from a SpeedDeck, which must be advanced
 * before they process a block; the synthesiser reads the same clip from a WAV image in memory. The
 * functions at the end pick the renderer and the motion, and each registers the same three block
 * sizes, which arrive as state.range(0).
 */
#include "sampler/player/SamplePlayer.h"
#include "support/Signals.h"
#include "support/TemporaryMakerFolders.h"

#include "BenchClock.h"

#include <benchmark/benchmark.h>

// Five sample players rendering one clip each at the internal rate of a 44.1 kHz host, beside five voices
// of juce::Synthesiser with juce::SamplerVoice on the same clip. The players run at constant speed, under
// a scratch-like speed modulation (a sine of +/-3 around 1 at 2 Hz), and with 8 jumps a block. Counters:
// nanoseconds per output sample of one player (ns_per_sample) and the slowest block in the thread's own CPU
// time (worst_block_cpu_us), which leaves out the time the shared machine gave to other processes.
namespace
{
constexpr double rate = 88200.0;
constexpr int numPlayers = 5;

// Only scratch alters the speed path; jumps runs at speed 1 like constant and adds its play points
// in players.
enum class Motion
{
    constant,
    scratch,
    jumps
};

juce::AudioBuffer<float> benchClip()
{
    juce::AudioBuffer<float> clip(2, (int) (rate * 10.0));
    Signals::sweep(clip, 100.0, 5000.0, rate, 0.5f);
    return clip;
}

// Hands out a pointer into its own array, one speed per sample. A call to next rewrites that
// array, so a path is good only until the following block.
struct SpeedDeck : DeckLink
{
    bool isDeckScratching() const override { return false; }
    const float* getDeckSpeedPath(int& numSpeeds) const override
    {
        numSpeeds = speeds.size();
        return speeds.begin();
    }

    void next(int n, Motion motion)
    {
        speeds.resize(n);
        for (int i = 0; i < n; ++i)
        {
            // The sample count carries on across blocks, which keeps the sine continuous. At
            // sample 11025, t is 0.125 s and the speed 4; at 33075, t is 0.375 s and the speed -2.
            const double t = (double) (sample++) / rate;
            speeds.set(i, motion == Motion::scratch
                              ? (float) (1.0 + 3.0 * std::sin(2.0 * juce::MathConstants<double>::pi * 2.0 * t))
                              : 1.0f);
        }
    }

    juce::Array<float> speeds;
    juce::int64 sample = 0;
};

void reportBlocks(benchmark::State& state, int blockSize, double worstSeconds)
{
    using C = benchmark::Counter;
    state.SetItemsProcessed(state.iterations() * blockSize * numPlayers);
    // Rate and invert together give time / (iterations * value). With 512 samples and 5 players
    // the value is 2560e-9, so an iteration of 25.6 microseconds reads as 10 ns.
    state.counters["ns_per_sample"] = C(1.0e-9 * blockSize * numPlayers, C::kIsIterationInvariantRate | C::kInvert);
    state.counters["worst_block_cpu_us"] = worstSeconds * 1.0e6;
}

void players(benchmark::State& state, Motion motion)
{
    const int blockSize = (int) state.range(0);
    TemporaryMakerFolders folders;
    SpeedDeck deck;
    // Reserving here keeps the resize in the first timed block from allocating. The deck is also
    // declared before the samplers, which are linked to its address, so it outlives them.
    deck.speeds.ensureStorageAllocated(blockSize);
    const auto clip = benchClip();
    juce::OwnedArray<SamplePlayer> samplers;
    juce::AudioBuffer<float> buffer(2, blockSize), mix(2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < numPlayers; ++i)
    {
        auto* p = samplers.add(new SamplePlayer());
        p->getSharedData().setInternalSampleRate((float) rate);
        p->setPlayHead(&p->getSharedPlayHead());
        p->prepareToPlay(rate, blockSize);
        p->getClip().setSampleRate((float) rate);
        p->getClip().setBuffer(clip);
        p->linkToTurntable(&deck);
        p->play(i * 1000, 1.0f, false);
    }

    double worst = 0.0;
    for (auto _ : state)
    {
        // The span starts ahead of deck.next, so computing the speed path counts towards the worst
        // block.
        const double start = BenchClock::threadCpuSeconds();
        deck.next(blockSize, motion);
        mix.clear();
        for (auto* p : samplers)
        {
            // The points go in before processBlock, spaced an eighth of a block apart: 0, 64, up
            // to 448 for 512 samples. All three registered sizes divide evenly by 8.
            if (motion == Motion::jumps)
                for (int j = 0; j < 8; ++j)
                    p->addPlayPoint(20000.0 + 3000.0 * j, (double) (j * blockSize / 8), SamplePlayer::jumpGain);
            // One buffer serves all the players in turn, so the previous player's output has to be
            // wiped.
            buffer.clear();
            p->processBlock(buffer, midi);
            SamplePlayer::mixBlockInto(buffer, mix);
        }
        benchmark::DoNotOptimize(mix.getReadPointer(0));
        worst = std::max(worst, BenchClock::threadCpuSeconds() - start);
    }
    reportBlocks(state, blockSize, worst);
}

void synthesiser(benchmark::State& state)
{
    const int blockSize = (int) state.range(0);
    const auto clip = benchClip();
    juce::MemoryBlock wav;
    {
        // The writer owns this stream. Leaving the inner scope destroys both, which completes the
        // WAV data in the block before the reader below opens it.
        auto* stream = new juce::MemoryOutputStream(wav, false);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(stream, rate, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer(clip, 0, clip.getNumSamples());
    }
    juce::WavAudioFormat format;
    // The input stream refers to wav without copying it, so wav must outlive the reader.
    std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(new juce::MemoryInputStream(wav, false), true));
    juce::BigInteger notes;
    notes.setRange(0, 128, true);

    juce::Synthesiser synth;
    for (int i = 0; i < numPlayers; ++i)
        synth.addVoice(new juce::SamplerVoice());
    synth.addSound(new juce::SamplerSound("clip", *reader, notes, 60, 0.0, 0.0, 10.0));
    synth.setCurrentPlaybackSampleRate(rate);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer start;
    // Five different notes are needed, as repeating a note would stop the voice already playing
    // it. With root note 60 they also raise the pitch by semitones, up to a rate of about 1.26 for
    // note 64.
    for (int i = 0; i < numPlayers; ++i)
        start.addEvent(juce::MidiMessage::noteOn(1, 60 + i, 1.0f), 0);
    buffer.clear();
    // Starts the voices in an untimed block, so the first measured one finds them already playing.
    synth.renderNextBlock(buffer, start, 0, blockSize);

    juce::MidiBuffer none;
    double worst = 0.0;
    for (auto _ : state)
    {
        const double cpuStart = BenchClock::threadCpuSeconds();
        buffer.clear();
        // A voice that reached the clip's end starts again, so that five voices always play.
        synth.renderNextBlock(buffer, synth.getVoice(0)->isVoiceActive() ? none : start, 0, blockSize);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        worst = std::max(worst, BenchClock::threadCpuSeconds() - cpuStart);
    }
    reportBlocks(state, blockSize, worst);
}
} // namespace

static void BM_SamplePlayers_ConstantSpeed(benchmark::State& state) { players(state, Motion::constant); }
BENCHMARK(BM_SamplePlayers_ConstantSpeed)->Arg(64)->Arg(512)->Arg(2048);

static void BM_SamplePlayers_ScratchModulation(benchmark::State& state) { players(state, Motion::scratch); }
BENCHMARK(BM_SamplePlayers_ScratchModulation)->Arg(64)->Arg(512)->Arg(2048);

// The jump count is fixed per block, so jumps weigh 32 times more per sample at 64 samples (one in
// 8) than at 2048 (one in 256).
static void BM_SamplePlayers_EightJumpsABlock(benchmark::State& state) { players(state, Motion::jumps); }
BENCHMARK(BM_SamplePlayers_EightJumpsABlock)->Arg(64)->Arg(512)->Arg(2048);

static void BM_JuceSynthesiserSamplerVoices(benchmark::State& state) { synthesiser(state); }
BENCHMARK(BM_JuceSynthesiserSamplerVoices)->Arg(64)->Arg(512)->Arg(2048);
