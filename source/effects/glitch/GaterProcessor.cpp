#include "effects/glitch/GaterProcessor.h"

#include "framework/plugin/PluginViews.h"

#include <cmath>

//==== Construction (message thread) ==================================================================
GaterProcessor::GaterProcessor()
    : InternalPlugin(BusesProperties()
                         .withInput("In", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Out", juce::AudioChannelSet::stereo(), true))
{
    uniqueId = typeNumber;
    getMixParam().updateValue(1.0f, true, 0.0);

    addParam(new MidiParam("Attack", envelope.getAttackParam()));
    addParam(new MidiParam("Release", envelope.getReleaseParam()));

    envelope.setDecaySustainEnabled(false);
    envelope.sendChangeMessage();
    initParams();
}

GaterProcessor::~GaterProcessor() { stopLoadThreads(); }

int GaterProcessor::stepAt(double quarterNotes) noexcept
{
    const double sixteenths = quarterNotes * 4.0;
    // A position the integer cannot hold is no step of any pattern; step 0 then, as without a host.
    if (! std::isfinite(sixteenths) || std::abs(sixteenths) > 1.0e15)
        return 0;
    return (int) ((juce::int64) sixteenths % ProbabilitySequencer::numSteps);
}

//==== Preparation and processing =====================================================================
void GaterProcessor::prepareToPlay_internal(double sampleRate, int maximumBlockSize)
{
    setPlayConfigDetails(2, 2, sampleRate, maximumBlockSize);
    envelope.setSampleRate((int) sampleRate);
    gateNode.prepare();
}

void GaterProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (auto& mix = getMixParam(); mix.getValue() != 1.0f)
        mix.updateValue(1.0f, false, 0.0);

    const auto position = getSharedPlayHead().getPosition();
    double p = 0.0;
    if (position.hasValue())
        if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite(*ppq))
            p = *ppq;

    // The alias knobs change the envelope's parameters; its times follow them here, before they count.
    envelope.syncParams();
    const int step = stepAt(p);
    if (step != stepAt(lastPosition))
    {
        if (sequencer.rollStep(step))
            envelope.startPlaying(true);
        else
            envelope.stopPlaying(true);
    }
    lastPosition = p;

    const float level = juce::jlimit(0.0f, 1.0f, envelope.getValueAfter(buffer.getNumSamples()));
    gateNode.volume.updateValue(level, false, 0.0);
    gateNode.processAudio(buffer);
}

// The views are ui/'s: ViewHooks::install() gives the engine their makers, and with none it has none.
juce::Component* GaterProcessor::createNativeUI() { return ViewMakers<PluginViews::NativeUI>::make(*this); }
