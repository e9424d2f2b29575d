#include "turntable/VantorelProcessor.h"

namespace
{
bool hasTwoToFourChannels(const juce::AudioChannelSet& set) { return set.size() >= 2 && set.size() <= 4; }
} // namespace

juce::AudioProcessor::BusesProperties VantorelProcessor::vantorelBuses()
{
    return BusesProperties()
        .withInput(inputBusName, juce::AudioChannelSet::stereo(), true)
        .withOutput(outputBusName, juce::AudioChannelSet::stereo(), true);
}

VantorelProcessor::VantorelProcessor()
    : InternalPlugin(vantorelBuses()),
      bypass(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { "byps", 1 }, "Bypass", false))
{
    createHostParameters();
    initParams();
}

VantorelProcessor::~VantorelProcessor()
{
    // A state load calls this object's scene: it stops before this object's part goes.
    stopLoadThreads();
}

// The six meta flags come with the aliases. A meta parameter is never loaded from a scene because its
// owner (the deck, a sample player) restores the shared value; until those owners exist the processor's
// own scene is the only place these values are kept, so here they stay ordinary parameters.
void VantorelProcessor::createHostParameters()
{
    const juce::NormalisableRange<float> unit { 0.0f, 1.0f };

    auto* crossfade = addParam(new MidiParam("Crossfade", unit));
    crossfade->setParamValue(0.5f);
    crossfade->setDefaultValue(0.5f, true);

    auto* scratch = addParam(new MidiParam("Scratch", unit));
    scratch->setQProps(QuantizeNone, { -8.0f, 8.0f, 0.0f, 0.33f, true }, 0, true);
    scratch->setParamValue(1.0f);

    for (int i = 1; i <= numPlayers; ++i)
    {
        const auto playName = "Play " + juce::String(i);
        auto* play = addParam(new MidiParam(playName, unit));
        play->setName(playName);
        if (i == 1)
            play->setBeatQuant(BeatQuantizations::allInts); // only makes it whole-stepped
    }

    // The crossfader, the deck and the sample players read all seven inside the oversampled block.
    for (auto* p : getParamArray())
        p->setReadAtInternalRate(true);
}

bool VantorelProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (wrapperType == wrapperType_Standalone)
        return true;
    return hasTwoToFourChannels(layouts.getMainInputChannelSet())
           && hasTwoToFourChannels(layouts.getMainOutputChannelSet());
}

const juce::String VantorelProcessor::getInputChannelName(int channel) const
{
    static const char* const names[] = { "Vinyl 1-L", "Vinyl 1-R", "Vinyl 2-L", "Vinyl 2-R" };
    return juce::isPositiveAndBelow(channel, 4) ? juce::String(names[channel]) : juce::String("none");
}

const juce::String VantorelProcessor::getOutputChannelName(int channel) const { return juce::String(channel + 1); }

void VantorelProcessor::prepareToPlay_internal(double sampleRate, int internalBlockSize)
{
    // The same internal rate and block the pipeline publishes for a master: this also covers a first
    // preparation before the processor became the master. Bar lengths in samples use the host's rate.
    getSharedData().setInternalSampleRate(static_cast<float>(sampleRate));
    getSharedData().setInternalBlockSize(internalBlockSize);
    getSharedData().setDeviceSampleRate(static_cast<double>(getHostSampleRate()));
    setAsMasterProcessor(true);
    midiCopy.ensureSize(4096);
    limiter.setAttack(static_cast<float>(sampleRate / 1000.0));
    limiter.setRelease(static_cast<float>(sampleRate * 100.0 / 1000.0));
}

void VantorelProcessor::processBlock_internal(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midiCopy.clear();
    midiCopy.addEvents(midi, 0, -1, 0);

    if (getSampleRate() <= 0.0)
        return;

    // The deck manager renders into the block here once the deck exists; until then the input passes.
    limiter.process(buffer);
}
