#include "effects/utility/GainProcessor.h"

#include "framework/plugin/PluginViews.h"

#include <cmath>

GainProcessor::GainProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    getEnabledParam().setParamValue(1.0f);
    uniqueId = typeNumber;

    auto& gain = *addParam(new MidiParam("Gain", juce::NormalisableRange<float>(0.0f, 1.0f, 0.0f, 1.0f)));
    gain.setUnits("dB");
    gain.setMaxRange(-100.0f, 24.0f);
    gain.setRange(-100.0f, 24.0f);
    gain.setSkewFactorFromMidPoint(0.0);
    // 0 dB, at 100/124 of the range's numbers: a new Gain passes its input unchanged.
    gain.setDefaultValue(0.0f, false);
    initParams();
}

GainProcessor::~GainProcessor() { stopLoadThreads(); }

void GainProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const float db = getMidiParam(0)->getParamValue();
    const double target = db > -100.0f ? std::pow(10.0, 0.05 * (double) db) : 0.0;

    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() > 0 && n > 0 && ! buffer.hasBeenCleared())
    {
        const auto start = (float) previousGain;
        const auto step = (float) ((target - previousGain) / (double) n);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            float* x = buffer.getWritePointer(c);
            for (int i = 0; i < n; ++i)
                x[i] *= start + (float) i * step;
        }
    }
    previousGain = target;
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* GainProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
