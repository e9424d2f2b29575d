#include "sampler/player/SamplePlayerEffectsHost.h"

#include "sampler/player/SamplePlayer.h"

SamplePlayerEffectsHost::SamplePlayerEffectsHost(SamplePlayer* player) : EffectsHost(nullptr), sampler(player)
{
    for (auto* target : sampler->getParamArray())
    {
        const auto aliasName = target->name.isNotEmpty() ? target->name : juce::String("invalid");
        addParam(new MidiParam(aliasName, *target));
    }
}

SamplePlayerEffectsHost::~SamplePlayerEffectsHost() { clearParams(); }

juce::StringArray SamplePlayerEffectsHost::getListOfControls()
{
    return { "Mixing", "Transport", "Tempo & Key", "Cues", "Loop Roll", "Turntable", "Effects Rack", "ADSR" };
}

juce::Component* SamplePlayerEffectsHost::createCustomControl(int n)
{
    // The transport panel is the player's own screen; the other panels come with the sampler screens.
    return n == 1 ? sampler->createNativeUI() : nullptr;
}

void SamplePlayerEffectsHost::focus() { sampler->focus(); }
