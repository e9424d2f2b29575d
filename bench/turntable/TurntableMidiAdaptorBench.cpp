// The MIDI platter's block at the master's internal rate (88200 Hz for a 44100 Hz host), 2048-sample blocks,
// under dense jog traffic (a controller message every 32 samples): relative ticks (mode 2) and the coarse and
// fine counters of mode 4, each with the control low-pass. Beside them a juce::dsp::IIR low-pass over the
// same block, the nearest equivalent in JUCE of the per-sample smoothing that every mode ends in.
#include "turntable/deck/TurntableManager.h"
#include "turntable/platter/TurntableMidiAdaptor.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr double internalRate = 88200.0;
constexpr int blockSize = 2048;
constexpr int messageSpacing = 32;

struct PreparedPlatter
{
    explicit PreparedPlatter(int mode)
    {
        shared->setInternalSampleRate(static_cast<float>(internalRate));
        shared->setInternalBlockSize(blockSize);
        manager.createTurntables(1);
        deck = manager.getTurntable(0);
        manager.prepareToPlay(internalRate, blockSize);
        auto& adaptor = deck->getMidiAdaptor();
        adaptor.platterMode = mode;

        MidiMessageParsed forwardTick(juce::MidiMessage::controllerEvent(1, 16, 1), juce::String());
        deck->param(Turntable::tickForwardParam).mapMidiCommand(forwardTick);
        MidiMessageParsed touch(juce::MidiMessage::noteOn(1, 60, 1.0f), juce::String());
        deck->param(Turntable::touchParam).mapMidiCommand(touch);
        deck->setMidiScratching(true);

        midi.ensureSize(8192);
        int fine = 0, coarse = 0;
        for (int t = 0; t < blockSize; t += messageSpacing)
        {
            if (mode == TurntableMidiAdaptor::herculesT7)
            {
                coarse = (coarse + 1) % 128;
                fine = (fine + 2109) % 16383;
                midi.addEvent(juce::MidiMessage::controllerEvent(3, 9, coarse), t);
                midi.addEvent(juce::MidiMessage::pitchWheel(3, fine), t);
            }
            else
                midi.addEvent(juce::MidiMessage::controllerEvent(1, 16, 1 + (t / messageSpacing) % 3), t);
        }
    }

    juce::SharedResourcePointer<MySharedData> shared;
    TurntableManager manager;
    Turntable* deck = nullptr;
    juce::MidiBuffer midi;
};

void BM_TurntableMidiAdaptor_ProcessMidi(benchmark::State& state)
{
    PreparedPlatter p(static_cast<int>(state.range(0)));
    auto& adaptor = p.deck->getMidiAdaptor();
    for (auto _ : state)
    {
        adaptor.processMidi(p.midi, blockSize);
        benchmark::DoNotOptimize(adaptor.getFreqArray().begin());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
    state.SetLabel(state.range(0) == TurntableMidiAdaptor::herculesT7 ? "mode 4" : "mode 2");
}

void BM_JuceIIRLowPassBlock(benchmark::State& state)
{
    juce::dsp::IIR::Filter<float> filter(juce::dsp::IIR::Coefficients<float>::makeLowPass(internalRate, 25.0, 0.2828));
    juce::AudioBuffer<float> buffer(1, blockSize);
    juce::FloatVectorOperations::fill(buffer.getWritePointer(0), 1.0f, blockSize);
    for (auto _ : state)
    {
        juce::dsp::AudioBlock<float> block(buffer);
        filter.process(juce::dsp::ProcessContextReplacing<float>(block));
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
} // namespace

BENCHMARK(BM_TurntableMidiAdaptor_ProcessMidi)
    ->Arg(TurntableMidiAdaptor::genericVelocity)
    ->Arg(TurntableMidiAdaptor::herculesT7);
BENCHMARK(BM_JuceIIRLowPassBlock);
