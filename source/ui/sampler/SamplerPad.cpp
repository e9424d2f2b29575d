#include "ui/sampler/SamplerPad.h"

SamplerPad::SamplerPad(SamplePlayer* player) : sampler(player) { setSize(60, 60); }

void SamplerPad::paint(juce::Graphics& g)
{
    auto colour = juce::Colours::darkgrey;
    if (auto* player = getSampler())
    {
        if (player->isPlaying())
            colour = juce::Colours::green;
        else if (player->isLoaded())
            colour = juce::Colours::grey;
    }
    g.setColour(colour);
    g.fillRoundedRectangle(getLocalBounds().toFloat().reduced(2.0f), 4.0f);
}

// The pad factory (declared by the player, so that the engine never includes its view).
juce::Component* SamplePlayer::getPad() { return new SamplerPad(this); }
