// The product's whole block through its own main processor, in the configuration it is sized for: the deck
// with timecoded vinyl on (a control-record carrier on the "Vinyl In" pair), five sample players playing a
// clip of beats each (one of them scratching: its rate swings from -2 to +4 and back twice a second), and
// four built-in effects in the master chain (compressor, delay, chorus, reverb), at 44.1 kHz/512 and
// 48 kHz/64. The counter "core_pct" is the thread CPU time of one block as a share of the block's duration
// at the host rate: the share of one core the plug-in takes.
//
// Beside it, the nearest equivalent built from JUCE alone at the same internal rate: five SamplerVoices of a
// juce::Synthesiser on the same clips, juce::dsp's Compressor, a DelayLine with feedback, Chorus and Reverb,
// and the Oversampling x2 the master runs.
#include "framework/fx/EffectsHost.h"
#include "framework/fx/KnownPlugins.h"
#include "framework/fx/PluginReferencer.h"
#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/timecode/TimecodeCarrier.h"

#include "support/FivePlayingSamplers.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// Compressor, delay, chorus and reverb, by their built-in type numbers.
constexpr int effectTypes[] = { 40, 4, 15, 10 };
constexpr int scratchingPlayer = 4;

void pumpUntil(const std::function<bool()>& done, double milliseconds)
{
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (! done() && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

struct RunningHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        info.setTimeSignature(TimeSignature { 4, 4 });
        info.setTimeInSamples(samples);
        info.setPpqPosition(static_cast<double>(samples) / rate * 2.0);
        info.setIsPlaying(true);
        return info;
    }

    double rate = 44100.0;
    juce::int64 samples = 0;
};

bool loadMasterEffects(VantorelProcessor& processor)
{
    auto* chain = processor.getEffectsHost();
    if (chain == nullptr)
        return false;
    for (int slot = 0; slot < 4; ++slot)
    {
        const std::unique_ptr<InternalPlugin> probe(InternalPlugin::CreatePluginInstance(effectTypes[slot]));
        if (probe == nullptr)
            return false;
        const auto identifier = probe->getPluginDescription().createIdentifierString();
        const auto known = KnownPlugins::findType(identifier);
        auto ref = chain->getPluginRef(slot);
        ref->loadPlugin(known != nullptr ? *known : probe->getPluginDescription(), true);
        pumpUntil([&ref] { return ref->isLoaded(); }, 30000.0);
        if (! ref->isLoaded())
            return false;
    }
    return true;
}

// A control record turning at speed 1 on the vinyl pair, rendered once and played around.
juce::AudioBuffer<float> vinylInput(double rate)
{
    TimecodeCarrier carrier;
    carrier.sampleRate = rate;
    carrier.setSpeed(TimecodeReader::msPinky, 1.0);
    carrier.noiseRms = 0.0005f;
    juce::AudioBuffer<float> input(2, static_cast<int>(rate * 4.0));
    carrier.render(input);
    return input;
}

void reportCoreShare(benchmark::State& state, double rate, int blockSize)
{
    const double blockSeconds = blockSize / rate;
    state.counters["core_pct"] = benchmark::Counter(static_cast<double>(state.iterations()) * blockSeconds / 100.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void BM_MainProcessor_GoalConfiguration(benchmark::State& state)
{
    const auto rate = static_cast<double>(state.range(0));
    const auto blockSize = static_cast<int>(state.range(1));
    std::unique_ptr<juce::AudioProcessor> plugin(createPluginFilter());
    auto* processor = dynamic_cast<VantorelProcessor*>(plugin.get());
    RunningHead head;
    head.rate = rate;
    if (processor == nullptr || ! loadMasterEffects(*processor))
    {
        state.SkipWithError("the master chain did not take its four effects");
        return;
    }
    processor->setVinylControl(0, TimecodeReader::msPinky);
    if (! FivePlayingSamplers::start(*processor, head, rate, blockSize))
    {
        state.SkipWithError("the five players never all played");
        FivePlayingSamplers::finish(*processor);
        return;
    }
    auto* scratcher = processor->getSampler(scratchingPlayer);
    scratcher->setScratching(true);

    const auto input = vinylInput(rate);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    int read = 0;
    double scratchPhase = 0.0;
    for (auto _ : state)
    {
        if (read + blockSize > input.getNumSamples())
            read = 0;
        for (int c = 0; c < 2; ++c)
            block.copyFrom(c, 0, input, c, read, blockSize);
        read += blockSize;

        scratchPhase += 2.0 * blockSize / rate;
        const auto swing = static_cast<float>(1.0 + 3.0 * std::sin(juce::MathConstants<double>::twoPi * scratchPhase));
        scratcher->getMidiParam(SamplePlayer::freqParam)->setParamValue(swing);

        midi.clear();
        processor->processBlock(block, midi);
        head.samples += blockSize;
        benchmark::DoNotOptimize(block.getReadPointer(0));
    }
    reportCoreShare(state, rate, blockSize);

    bool allPlaying = true;
    for (int i = 0; i < FivePlayingSamplers::count; ++i)
        allPlaying = allPlaying && processor->getSampler(i)->isPlaying();
    state.counters["players_playing"] = allPlaying ? FivePlayingSamplers::count : 0;
    FivePlayingSamplers::finish(*processor);
}

// The same work from JUCE's own classes at the processor's internal rate (twice the host's, as the master
// oversamples below 88.2 kHz), with the master's Oversampling x2 around it.
void BM_JuceEquivalent_GoalConfiguration(benchmark::State& state)
{
    const auto rate = static_cast<double>(state.range(0));
    const auto blockSize = static_cast<int>(state.range(1));
    const double internalRate = 2.0 * rate;
    const int internalBlock = 2 * blockSize;

    juce::Synthesiser synth;
    juce::BigInteger notes;
    notes.setRange(0, 128, true);
    juce::OwnedArray<juce::MemoryBlock> files;
    for (int i = 0; i < FivePlayingSamplers::count; ++i)
    {
        const auto clip = FivePlayingSamplers::beats(internalRate, 20.0, 0.5f * std::pow(0.5f, (float) i), 2700 * i);
        auto* wav = files.add(new juce::MemoryBlock());
        {
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer(
                format.createWriterFor(new juce::MemoryOutputStream(*wav, false), internalRate, 2, 32, {}, 0));
            writer->writeFromAudioSampleBuffer(clip, 0, clip.getNumSamples());
        }
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader(
            format.createReaderFor(new juce::MemoryInputStream(*wav, false), true));
        juce::BigInteger note;
        note.setBit(60 + i);
        synth.addVoice(new juce::SamplerVoice());
        synth.addSound(new juce::SamplerSound("clip" + juce::String(i), *reader, note, 60 + i, 0.0, 0.0, 20.0));
    }
    synth.setCurrentPlaybackSampleRate(internalRate);

    const juce::dsp::ProcessSpec spec { internalRate, static_cast<juce::uint32>(internalBlock), 2 };
    juce::dsp::Compressor<float> compressor;
    compressor.prepare(spec);
    compressor.setThreshold(-18.0f);
    compressor.setRatio(4.0f);
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> delay(
        static_cast<int>(internalRate * 2.0));
    delay.prepare(spec);
    delay.setDelay(static_cast<float>(internalRate * 0.375));
    juce::dsp::Chorus<float> chorus;
    chorus.prepare(spec);
    juce::dsp::Reverb reverb;
    reverb.prepare(spec);
    juce::dsp::Oversampling<float> oversampler(2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                               false);
    oversampler.initProcessing(static_cast<size_t>(blockSize));

    juce::AudioBuffer<float> host(2, blockSize), voices(2, internalBlock);
    juce::MidiBuffer start;
    for (int i = 0; i < FivePlayingSamplers::count; ++i)
        start.addEvent(juce::MidiMessage::noteOn(1, 60 + i, 1.0f), 0);
    juce::MidiBuffer none;
    bool started = false;
    for (auto _ : state)
    {
        host.clear();
        juce::dsp::AudioBlock<float> hostBlock(host);
        auto up = oversampler.processSamplesUp(hostBlock);
        voices.clear();
        synth.renderNextBlock(voices, started ? none : start, 0, internalBlock);
        started = true;
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::add(up.getChannelPointer(static_cast<size_t>(c)), voices.getReadPointer(c),
                                             internalBlock);
        juce::dsp::ProcessContextReplacing<float> context(up);
        compressor.process(context);
        for (size_t c = 0; c < 2; ++c)
        {
            auto* x = up.getChannelPointer(c);
            for (int i = 0; i < internalBlock; ++i)
            {
                const float echo = delay.popSample(static_cast<int>(c));
                delay.pushSample(static_cast<int>(c), x[i] + 0.4f * echo);
                x[i] += 0.5f * echo;
            }
        }
        chorus.process(context);
        reverb.process(context);
        oversampler.processSamplesDown(hostBlock);
        benchmark::DoNotOptimize(host.getReadPointer(0));
    }
    reportCoreShare(state, rate, blockSize);
}
} // namespace

BENCHMARK(BM_MainProcessor_GoalConfiguration)->Args({ 44100, 512 })->Args({ 48000, 64 });
BENCHMARK(BM_JuceEquivalent_GoalConfiguration)->Args({ 44100, 512 })->Args({ 48000, 64 });
