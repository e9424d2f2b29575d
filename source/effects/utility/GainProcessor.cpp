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
    // Given as a plain value, the default is stored at 0 dB's linear place (100/124) and reported to hosts
    // through the skew, so that a reset gives 0 dB.
    gain.setDefaultValue(0.0f, false);
    // A new value object holds the bottom of its first range, -100 dB here: a Gain just loaded into a chain
    // would silence it. It starts at its default, unity gain.
    gain.setParamValue(0.0f);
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
