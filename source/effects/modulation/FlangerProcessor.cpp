/*
 * Mixes the input half and half with a copy read a few milliseconds behind it, the delay swept by
 * an LFO and part of the copy fed back into the line. For each block the LFO renders first, then
 * every sample is read from the line before the new one is written, and the finished wet block is
 * widened, shown and mixed. The line, its write position and the last depth carry over between
 * blocks, so preparing must size and reset them before audio runs.
 */
#include "effects/modulation/FlangerProcessor.h"

#include "effects/modulation/ModulationAliases.h"
#include "framework/plugin/PluginViews.h"

#include <cmath>

using ModulationAliases::addAlias;

namespace
{
// A cubic that passes through y0 at f = 0 and y1 at f = 1, with ym1 and y2 shaping the slopes. It
// can overshoot: 0, 1, 1, 0 at f = 0.5 gives 1.125.
float catmullRom(float ym1, float y0, float y1, float y2, float f) noexcept
{
    return y0 + f * (0.5f * y1 - 0.5f * ym1) + f * f * (ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2)
           + f * f * f * (1.5f * y0 - 0.5f * ym1 - 1.5f * y1 + 0.5f * y2);
}

// Keeps a NaN or infinity in the input, the LFO or a parameter from entering the line, where the
// feedback would keep it circulating.
float finiteOrZero(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }
} // namespace

FlangerProcessor::FlangerProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    lfo.setLoadDefaultPreset(false);
    getEnabledParam().setParamValue(1.0f);
    uniqueId = typeNumber;

    auto generator = lfo.getGenerator();
    generator->setWaveType(WaveGenerator::sine);
    generator->setStereo(false);

    // The order of registration from here on must match ParamIndex, since processBlock_internal
    // and loadScene fetch parameters by index.
    addAlias(*this, getMixParam()).setParamValue(100.0f);

    auto& depth = *addParam(new MidiParam("Amp", juce::NormalisableRange<float>(0.1f, 20.0f)));
    depth.setName("Depth");
    depth.setUnits("ms");
    depth.setMaxRange(0.1f, 20.0f);
    depth.setRange(0.1f, 20.0f);
    depth.setParamValue(5.0f);
    depth.setDefaultValue(5.0f, false);

    auto& feedback = *addParam(new MidiParam("Feedback", juce::NormalisableRange<float>(0.0f, 50.0f)));
    feedback.setUnits("%");
    feedback.setMaxRange(0.0f, 50.0f);
    feedback.setRange(0.0f, 50.0f);
    feedback.setParamValue(5.0f);
    feedback.setDefaultValue(5.0f, false);

    auto& freq = addAlias(*this, lfo.getParameter(WaveGenProcessor::freqIndex));
    freq.setUnits("Hz");
    freq.setMaxRange(0.1f, 10.0f);
    freq.setRange(0.1f, 10.0f);
    freq.updateValue(0.1f, true, 0.0);
    freq.setDefaultValue(0.17f, false);
    freq.setQProps(QuantizeBeat, juce::NormalisableRange<float>(0.015625f, 4.0f, 0.0f, 0.24465f), 0, true);

    addAlias(*this, lfo.getParameter(WaveGenProcessor::warpIndex));
    addAlias(*this, lfo.getParameter(WaveGenProcessor::tearIndex));
    addAlias(*this, lfo.getParameter(WaveGenProcessor::toneIndex));

    auto& spread = *addParam(new MidiParam("Spread", juce::NormalisableRange<float>(0.0f, 200.0f)));
    spread.setUnits("%");
    spread.setMaxRange(0.0f, 200.0f);
    spread.setRange(0.0f, 200.0f);
    spread.setParamValue(150.0f);
    spread.setDefaultValue(0.5f, true);

    pinLfoAmplitudeRange();
    initParams();
}

FlangerProcessor::~FlangerProcessor() { stopLoadThreads(); }

// The sweep width belongs to Depth alone, so the LFO's amplitude is no parameter of this effect
// and is held at 1, the top of this range. A scene load goes through the LFO, so the range is set
// again afterwards.
void FlangerProcessor::pinLfoAmplitudeRange()
{
    auto& amp = lfo.getParameter(WaveGenProcessor::ampIndex);
    amp.setMaxRange(0.0f, 1.0f);
    amp.setRange(0.0f, 1.0f);
    amp.setUnits("");
}

void FlangerProcessor::loadScene(juce::ValueTree tree)
{
    lfo.loadScene(tree);
    pinLfoAmplitudeRange();
    // Feedback is read as a percentage, so the top of 50 becomes a gain of 0.5 in the loop.
    auto& feedback = *getMidiParam(feedbackIndex);
    feedback.setMaxRange(0.0f, 50.0f);
    feedback.setRange(0.0f, 50.0f);
}

void FlangerProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails(2, 2, sampleRate, maximumBlockSize);
    wet.setSize(2, juce::jmax(1, maximumBlockSize));
    wet.clear();
    line.setSize(2, juce::jmax(2048, (int) (2.0 * sampleRate)));
    line.clear();
    // With the previous depth at 0, the first block ramps the sweep up from the bare base delay.
    writePosition = previousDepth = lastReadPosition = 0.0;
    // Created here, off the audio thread: the first request makes the queue.
    for (int c = 0; c < 2; ++c)
        displayQueues[c] = getLockFreeQueue(c);
    lfoMidi.ensureSize(256);
    lfo.prepareToPlay(sampleRate, maximumBlockSize);
}

void FlangerProcessor::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    lfo.setPlayHead(newPlayHead);
}

void FlangerProcessor::feedDisplay(int n) noexcept
{
    // Whole steps of ten from the phase within the block; the phase then moves on by the block length.
    const int count = (n - queuePhase) / displayDecimation;
    // Both channels use the same phase, so the two queues receive the same instants. A block
    // shorter than the phase sends nothing, because the negative difference divides to 0.
    for (int c = 0; c < 2; ++c)
        if (auto* queue = displayQueues[c].get())
        {
            const float* w = wet.getReadPointer(c);
            for (int k = 0; k < count; ++k)
                queue->writeTo(w + queuePhase + k * displayDecimation, 1);
        }
    queuePhase = (queuePhase + n) % displayDecimation;
}

void FlangerProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (lfo.getPlayHead() == nullptr)
        lfo.setPlayHead(getPlayHead());

    const int n = juce::jmin(buffer.getNumSamples(), wet.getNumSamples());
    if (n <= 0)
        return;

    const int length = line.getNumSamples();
    const double L = length;
    const float fb = finiteOrZero(getMidiParam(feedbackIndex)->getParamValue()) / 100.0f;
    const double depthMs = finiteOrZero(getMidiParam(depthIndex)->getParamValue());

    auto& amp = lfo.getParameter(WaveGenProcessor::ampIndex);
    // Must precede the LFO's run, so that the wave spans the full -1 to 1. The parameter is
    // written only when something has moved it.
    if (amp.getParamValue() != 1.0f)
        amp.setParamValue(1.0f);

    const float* wave = ModulationAliases::runLfo(lfo, lfo.getOutputBuffer(), lfoMidi, n);

    // With a mono buffer the loop fills channel 0 only, yet the width stage reads both, so channel
    // 1 must hold silence.
    if (! wet.hasBeenCleared())
        wet.clear();

    const double sr = getSampleRate();
    // Half the sweep in samples. At 48000 Hz, 5 ms gives 120 and the base is 72, so the delay runs
    // from 72 samples (LFO at 1) to 72 + 2 x 120 = 312 (LFO at -1).
    const double depth = depthMs * sr / 1000.0 * 0.5;
    const double base = sr * baseDelayMs / 1000.0;
    const int channels = juce::jmin(2, buffer.getNumChannels());

    for (int i = 0; i < n; ++i)
    {
        // Glides from the last block's depth to the new one, so a moved knob does not make the
        // read position jump. The next block starts exactly at the target.
        const double d = previousDepth + (depth - previousDepth) * i / n;
        const double lfoValue = finiteOrZero(wave[i]);
        // fmod keeps the sign of its input: write position 10 less a delay of 72 gives -62, which
        // becomes 95938 in a line of 96000.
        double p = std::fmod(writePosition - (base + d - lfoValue * d), L);
        if (p < 0.0)
            p += L;
        lastReadPosition = p;

        // Adding the length to a tiny negative position can round to the length itself. The limit
        // then gives the last index with f = 1, which reads sample 0 as it should.
        const int k = juce::jmin(length - 1, (int) p);
        const auto f = (float) (p - k);
        const int km1 = k == 0 ? length - 1 : k - 1;
        const int k1 = k + 1 < length ? k + 1 : k + 1 - length;
        const int k2 = k + 2 < length ? k + 2 : k + 2 - length;
        // The write position may run past the line's end during the block, since it is wrapped
        // only after the loop.
        const int w = (int) std::fmod(writePosition, L);

        for (int c = 0; c < channels; ++c)
        {
            float* y = line.getWritePointer(c);
            const float v = catmullRom(y[km1], y[k], y[k1], y[k2], f);
            wet.setSample(c, i, v);
            // The feedback takes the sample as read, before the width stage, so Spread does not
            // build up with each pass.
            y[w] = finiteOrZero(buffer.getSample(c, i)) + fb * v;
        }
        writePosition += 1.0;
    }

    previousDepth = depth;
    writePosition = std::fmod(writePosition, L);

    // Mid/side: 100 % keeps the width, 0 % is mono, 200 % doubles the side signal.
    const float s = finiteOrZero(getMidiParam(spreadIndex)->getParamValueProp());
    float* left = wet.getWritePointer(0);
    float* right = wet.getWritePointer(1);
    for (int i = 0; i < n; ++i)
    {
        // For left 0.2 and right 0.6, mid is 0.4 and side 0.2: s = 0 gives 0.4 on both, s = 0.5
        // changes nothing, and s = 1 gives 0.0 and 0.8.
        const float mid = 0.5f * (left[i] + right[i]);
        const float side = 0.5f * (right[i] - left[i]);
        left[i] = mid - 2.0f * s * side;
        right[i] = mid + 2.0f * s * side;
    }

    feedDisplay(n);

    // A buffer marked as cleared has no dry signal, so the wet is copied in and halved, which
    // equals the mix below.
    if (buffer.hasBeenCleared())
    {
        for (int c = 0; c < channels; ++c)
        {
            buffer.copyFrom(c, 0, wet, c, 0, n);
            buffer.applyGain(c, 0, n, 0.5f);
        }
        return;
    }
    buffer.applyGain(0.5f);
    for (int c = 0; c < channels; ++c)
        buffer.addFrom(c, 0, wet, c, 0, n, 0.5f);
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* FlangerProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
juce::AudioProcessorEditor* FlangerProcessor::createEditor() { return ViewMakers<PluginViews::Editor>::make(*this); }
