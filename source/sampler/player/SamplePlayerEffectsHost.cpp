/*
 * Gives the effects chain its own handle on every player parameter: the constructor wraps each one
 * in a MidiParam built on the original, the destructor drops them through clearParams, and panels
 * and rows come from ViewMakers.
 */
#include "sampler/player/SamplePlayerEffectsHost.h"

#include "framework/fx/RackViews.h"
#include "sampler/player/SamplePlayer.h"

SamplePlayerEffectsHost::SamplePlayerEffectsHost(SamplePlayer* player) : EffectsHost(nullptr), sampler(player)
{
    for (auto* target : sampler->getParamArray())
    {
        // A parameter without a name gets "invalid", so no alias is nameless.
        const auto aliasName = target->name.isNotEmpty() ? target->name : juce::String("invalid");
        addParam(new MidiParam(aliasName, *target));
    }
}

SamplePlayerEffectsHost::~SamplePlayerEffectsHost() { clearParams(); }

juce::StringArray SamplePlayerEffectsHost::getListOfControls()
{
    return { "Mixing", "Transport", "Tempo & Key", "Cues", "Loop Roll", "Turntable", "Effects Rack", "ADSR" };
}

void SamplePlayerEffectsHost::focus() { sampler->focus(); }

juce::Component* SamplePlayerEffectsHost::createCustomControl(int index)
{
    return ViewMakers<RackViews::Panel>::make(*this, index);
}

juce::Array<juce::Component*> SamplePlayerEffectsHost::buildUIArray()
{
    return ViewMakers<RackViews::Rows>::make(*this);
}
