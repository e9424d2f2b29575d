#include "effects/dynamics/MultibandCompressor.h"

#include "framework/plugin/PluginViews.h"
#include "framework/util/BlockPieces.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double longestLookaheadSeconds = 0.01; // the compressor's "Lookahead" ends at 10 ms
constexpr int inputRing = 3;

// A view of the first channels of a buffer, n samples long; refers to its memory and allocates nothing.
juce::AudioBuffer<float> viewOf(juce::AudioBuffer<float>& b, int channels, int n)
{
    return { b.getArrayOfWritePointers(), channels, n };
}
} // namespace

//==== Construction (message thread) ==================================================================
MBandCompressorProcessor::MBandCompressorProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    uniqueId = typeNumber;
    // The embedded objects take their values from this effect's parameters, never from presets of their own.
    for (InternalPlugin* member : std::initializer_list<InternalPlugin*> { &hiComp, &midComp, &loComp, &crossover })
        member->setLoadDefaultPreset(false);

    // Each alias is created under its band name, not under its target's: the three bands' targets share
    // names ("Threshold" thrice), and scenes and MIDI maps store a parameter under its learn name, so the
    // target's name would save one band over the others.
    const auto alias = [this](const juce::String& name, MidiParam& target) {
        auto& a = *addParam(new MidiParam(name, target));
        a.setName(name);
    };
    auto& mix = *crossover.getMidiParam(MultiBandEQProcessor::mixIndex);
    for (const char* name : { "Lo Mix", "Mid Mix", "Hi Mix" })
        alias(name, mix);

    struct Band
    {
        const char* prefix;
        CompressorProcessor& compressor;
    };
    const int targets[] = { CompressorProcessor::thresholdIndex, CompressorProcessor::ratioIndex,
                            CompressorProcessor::attackIndex,    CompressorProcessor::releaseIndex,
                            CompressorProcessor::lookaheadIndex, CompressorProcessor::postGainIndex,
                            CompressorProcessor::kneeIndex };
    const char* suffixes[] = { "Threshold", "Ratio", "Attack", "Release", "Lookahead", "Gain", "Knee" };
    for (const auto& band : { Band { "Lo ", loComp }, Band { "Mid ", midComp }, Band { "Hi ", hiComp } })
        for (int k = 0; k < 7; ++k)
            alias(juce::String(band.prefix) + suffixes[k], *band.compressor.getMidiParam(targets[k]));

    initParams();
    // A lookahead set through a compressor's own parameter (its editor, a link) moves the latency too.
    for (auto* compressor : { &hiComp, &midComp, &loComp })
        compressor->getMidiParam(CompressorProcessor::lookaheadIndex)->addListener(this);
}

MBandCompressorProcessor::~MBandCompressorProcessor()
{
    stopLoadThreads();
    for (auto* compressor : { &hiComp, &midComp, &loComp })
        compressor->getMidiParam(CompressorProcessor::lookaheadIndex)->removeListener(this);
    bandBufferA.setSize(0, 0);
    bandBufferB.setSize(0, 0);
}

void MBandCompressorProcessor::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    // Each compressor passes it on to its detector equaliser, the crossover to its analyser.
    for (auto* compressor : { &hiComp, &midComp, &loComp })
        compressor->setPlayHead(newPlayHead);
    crossover.setPlayHead(newPlayHead);
}

//==== Latency (any thread) ===========================================================================
int MBandCompressorProcessor::bandLatency() const noexcept
{
    int longest = 0;
    for (const auto* compressor : { &loComp, &midComp, &hiComp })
        longest = juce::jmax(longest, compressor->lookaheadSamples(compressor->getSampleRate()));
    return longest;
}

void MBandCompressorProcessor::parameterValueChanged(int, float)
{
    if (getSampleRate() > 0.0)
        setLatencySamples(bandLatency());
}

//==== Preparation ====================================================================================
void MBandCompressorProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    preparedBlockSize = juce::jmax(1, maximumBlockSize);
    setPlayConfigDetails(2, 2, sampleRate, preparedBlockSize);

    for (auto* b : { &bandBufferA, &bandBufferB, &bandBufferC })
        if (b->getNumChannels() != 2 || b->getNumSamples() != preparedBlockSize)
            b->setSize(2, preparedBlockSize, false, false, true);

    for (auto* compressor : { &hiComp, &midComp, &loComp })
        compressor->prepareToPlay(sampleRate, preparedBlockSize);
    crossover.prepareToPlay(sampleRate, preparedBlockSize);

    // Room for the longest lookahead the compressors offer, so no later setting outgrows the rings.
    const int ringLength = (int) std::ceil(sampleRate * longestLookaheadSeconds) + 2;
    if (delayRings.getNumChannels() != 8 || delayRings.getNumSamples() != ringLength)
        delayRings.setSize(8, ringLength, false, false, true);
    delayRings.clear();
    ringWritePos = 0;
    bandMidi.ensureSize(256);
    lastMix = bandMix();

    setLatencySamples(bandLatency());
}

//==== The block (audio thread) =======================================================================
float MBandCompressorProcessor::bandMix() const noexcept
{
    const float percent = crossover.getMidiParam(MultiBandEQProcessor::mixIndex)->getParamValue();
    return std::isfinite(percent) ? juce::jlimit(0.0f, 1.0f, percent / 100.0f) : 1.0f;
}

void MBandCompressorProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int total = buffer.getNumSamples();
    if (total == 0 || buffer.getNumChannels() == 0 || preparedBlockSize <= 0)
        return;
    // The pipeline hands over at most the prepared size; a direct caller's longer block runs in pieces.
    forEachPiece(buffer, preparedBlockSize,
                 [this](juce::AudioBuffer<float>& piece, int) { processChunk(piece, piece.getNumSamples()); });
}

void MBandCompressorProcessor::delayInPlace(int ring, juce::AudioBuffer<float>& signal, int channels, int n,
                                            int delay) noexcept
{
    const int length = delayRings.getNumSamples();
    delay = juce::jlimit(0, length - 1, delay);
    for (int c = 0; c < channels; ++c)
    {
        float* r = delayRings.getWritePointer(2 * ring + c);
        float* x = signal.getWritePointer(c);
        if (delay == 0)
        {
            // The signal stays as it is; the ring still takes it (a block may be longer than the ring),
            // for a delay set later.
            for (int done = 0, write = ringWritePos; done < n;)
            {
                const int stretch = juce::jmin(n - done, length - write);
                std::copy_n(x + done, stretch, r + write);
                done += stretch;
                write = 0;
            }
            continue;
        }
        int write = ringWritePos, read = (ringWritePos + length - delay) % length;
        for (int i = 0; i < n; ++i)
        {
            r[write] = x[i];
            x[i] = r[read];
            if (++write == length)
                write = 0;
            if (++read == length)
                read = 0;
        }
    }
}

void MBandCompressorProcessor::processChunk(juce::AudioBuffer<float>& block, int n) noexcept
{
    const int channels = juce::jmin(2, block.getNumChannels());
    crossover.processBands(block, bandBufferA, bandBufferB, bandBufferC, n);
    // A one-channel block feeds both channels of each compressor, as a stereo signal would.
    if (channels == 1)
        for (auto* b : { &bandBufferA, &bandBufferB, &bandBufferC })
            b->copyFrom(1, 0, *b, 0, 0, n);

    const std::pair<CompressorProcessor*, juce::AudioBuffer<float>*> bands[] = { { &loComp, &bandBufferA },
                                                                                 { &midComp, &bandBufferB },
                                                                                 { &hiComp, &bandBufferC } };
    const int latency = bandLatency();
    for (int k = 0; k < 3; ++k)
    {
        auto& [compressor, band] = bands[k];
        auto view = viewOf(*band, 2, n);
        bandMidi.clear();
        // This effect's own pipeline already ran the stages around the DSP (nodes, fades, the check for
        // samples that are no number): each band takes only its compressor's signal path.
        compressor->processBlock_internal(view, bandMidi);
        delayInPlace(k, view, channels, n, latency - compressor->lookaheadSamples(compressor->getSampleRate()));
    }
    auto input = viewOf(block, channels, n);
    delayInPlace(inputRing, input, channels, n, latency);
    ringWritePos = (ringWritePos + n) % delayRings.getNumSamples();

    // The mix moves across the block from where the last one ended, so automating it does not click.
    const float mixStart = lastMix, mixEnd = bandMix();
    const float step = (mixEnd - mixStart) / (float) n;
    for (int c = 0; c < channels; ++c)
    {
        float* out = block.getWritePointer(c);
        const float* lo = bandBufferA.getReadPointer(c);
        const float* mid = bandBufferB.getReadPointer(c);
        const float* hi = bandBufferC.getReadPointer(c);
        if (mixStart == 1.0f && mixEnd == 1.0f)
        {
            for (int i = 0; i < n; ++i)
                out[i] = lo[i] + mid[i] + hi[i];
            continue;
        }
        for (int i = 0; i < n; ++i)
        {
            const float m = mixStart + step * (float) (i + 1);
            out[i] = out[i] * (1.0f - m) + (lo[i] + mid[i] + hi[i]) * m;
        }
    }
    lastMix = mixEnd;
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* MBandCompressorProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
