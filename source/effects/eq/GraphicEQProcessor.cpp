#include "effects/eq/GraphicEQProcessor.h"

#include "effects/modulation/ModulationAliases.h"
#include "framework/plugin/PluginViews.h"
#include "framework/util/ValueRanges.h"

#include <cmath>

namespace
{
// A design of JUCE's, normalised as its IIR filter does when it takes a coefficient set.
GraphicEQProcessor::Biquad normalised(const std::array<float, 6>& c) noexcept
{
    const float a0inv = ! juce::approximatelyEqual(c[3], 0.0f) ? 1.0f / c[3] : 0.0f;
    return { c[0] * a0inv, c[1] * a0inv, c[2] * a0inv, c[4] * a0inv, c[5] * a0inv };
}
} // namespace

//==== Construction (message thread) ==================================================================
GraphicEQProcessor::GraphicEQProcessor(int bandCount)
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true)),
      numBands(juce::jmax(1, bandCount)), bands((size_t) numBands)
{
    // An embedded analyser gets its settings from this effect, never from a preset of its own.
    analyser.setLoadDefaultPreset(false);
    uniqueId = typeNumber;

    for (auto& bank : banks)
        bank.resize((size_t) (numBands - 1));

    auto& mix = ModulationAliases::addAlias(*this, getMixParam());
    mix.setDefaultValue(1.0f, true);
    mix.updateValue(1.0f, true, 0.0);

    auto& q = *addParam(new MidiParam("Q", juce::NormalisableRange<float>(0.0f, 1.0f)));
    q.setMaxRange(0.1f, 20.0f);
    q.setRange(0.1f, 20.0f);
    q.setSkewFactorFromMidPoint((double) defaultQ);
    q.setDefaultValue(defaultQ, false);
    q.setParamValue(defaultQ);

    for (int k = 0; k < numBands; ++k)
    {
        const juce::String hz(nominalFrequency(k, numBands));
        auto& band = *addParam(
            new MidiParam(juce::String(k) + "Band " + hz, juce::NormalisableRange<float>(0.0f, 1.0f)));
        band.setName("Freq " + hz);
        band.setUnits("dB");
        band.setMaxRange(-100.0f, 20.0f);
        band.setRange(-100.0f, 20.0f);
        band.setSkewFactorFromMidPoint(0.0);
        band.setDefaultValue(0.0f, false);
        band.setParamValue(0.0f);
    }

    // The base listens to every parameter it registers; "Q" is the one this effect acts on.
    getMidiParam(qIndex)->addListener(this);
    initParams();
}

GraphicEQProcessor::~GraphicEQProcessor()
{
    stopLoadThreads();
    cancelPendingUpdate();
    if (auto* q = getMidiParam(qIndex))
        q->removeListener(this);
}

float GraphicEQProcessor::crossoverFrequency(int j, int bands) noexcept
{
    const float p = (float) j / (float) juce::jmax(1, bands);
    return convertSpectrumFullRange_Mel(20.0f, 20000.0f, p);
}

int GraphicEQProcessor::nominalFrequency(int k, int bands) noexcept
{
    // The top band reaches the end of the range, whatever the rounding of the mel conversion says.
    return k + 1 >= bands ? 20000 : (int) crossoverFrequency(k + 1, bands);
}

float GraphicEQProcessor::gainFactor(float dB) noexcept
{
    return dB > -100.0f && std::isfinite(dB) ? std::pow(10.0f, dB * 0.05f) : 0.0f;
}

void GraphicEQProcessor::setGain(int band, float dB)
{
    if (band < 0 || band >= numBands)
        return;
    getMidiParam(firstBandIndex + band)->setParamValue(dB);
}

void GraphicEQProcessor::setPlayHead(juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead(newPlayHead);
    analyser.setPlayHead(newPlayHead);
}

//==== Design (message thread, or preparation) ========================================================
bool GraphicEQProcessor::rebuildAllBands()
{
    const juce::ScopedLock sl(designLock);
    const int rate = sampleRate.load();
    if (rate <= 0)
        return true; // the first preparation designs every filter

    const int target = 1 - publishedBank.load();
    if (bankInUse.load() == target)
        return false;

    const float q = juce::jlimit(0.01f, 20.0f, getMidiParam(qIndex)->getParamValue());
    auto& bank = banks[(size_t) target];
    for (int j = 1; j < numBands; ++j)
    {
        const float c = crossoverFrequency(j, numBands);
        auto& x = bank[(size_t) (j - 1)];
        x.lowPass = normalised(juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass((double) rate, c, q));
        x.highPass = normalised(juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass((double) rate, c, q));
    }
    publishedBank.store(target);
    ++designCount;
    return true;
}

const GraphicEQProcessor::Crossover& GraphicEQProcessor::getPublishedCrossover(int j) const noexcept
{
    const auto& bank = banks[(size_t) publishedBank.load()];
    return bank[(size_t) juce::jlimit(0, juce::jmax(0, (int) bank.size() - 1), j - 1)];
}

void GraphicEQProcessor::parameterValueChanged(int index, float)
{
    if (index != qIndex)
        return;
    // Designing allocates nothing but takes time and a lock: it runs on the message thread, whichever
    // thread moved "Q".
    qChanged.store(true);
    triggerAsyncUpdate();
}

void GraphicEQProcessor::handleAsyncUpdate()
{
    InternalPlugin::handleAsyncUpdate();
    if (! qChanged.exchange(false))
        return;
    // The audio thread still reads the bank a newer design would overwrite: try again once it lets go,
    // which is at the end of its current block.
    if (! rebuildAllBands())
    {
        qChanged.store(true);
        triggerAsyncUpdate();
    }
}

//==== Preparation (never during a block) =============================================================
void GraphicEQProcessor::prepareToPlay_internal(double newSampleRate, int maximumBlockSize)
{
    preparedBlockSize = juce::jmax(1, maximumBlockSize);
    {
        const juce::ScopedLock sl(designLock);
        sampleRate.store((int) newSampleRate);
    }
    if (! rebuildAllBands())
    {
        qChanged.store(true);
        triggerAsyncUpdate();
    }

    // Gains start where their parameters stand, with no ramp from wherever the last run left them.
    const int steps = (int) std::floor(newSampleRate * rampSeconds);
    for (int k = 0; k < numBands; ++k)
    {
        auto& gain = bands[(size_t) k].gain;
        gain.reset(steps);
        gain.setCurrentAndTargetValue(gainFactor(getMidiParam(firstBandIndex + k)->getParamValue()));
    }

    analyser.prepareToPlay(newSampleRate, preparedBlockSize);
    sumBuffer.setSize(2, preparedBlockSize, false, false, true);
    analyserFeed.prepare(2, preparedBlockSize);
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* GraphicEQProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
