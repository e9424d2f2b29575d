#include "ui/sampler/SamplePlayerUI.h"

SamplePlayerUI::SamplePlayerUI(SamplePlayer* player) : sampler(player), waveform(player)
{
    setName(player != nullptr ? "Sampler " + juce::String(player->getIndex() + 1) : juce::String());
    addAndMakeVisible(waveform);
    setSize(300, 120);
}

void SamplePlayerUI::resized() { waveform.setBounds(0, 0, getWidth(), getHeight() / 2 + 10); }

void SamplePlayerUI::paint(juce::Graphics& g)
{
    g.setColour(juce::Colours::white);
    auto* player = dynamic_cast<SamplePlayer*>(sampler.get());
    const auto text = player != nullptr && player->isLoaded() ? getName() + ": " + player->getTrackTitle() : getName();
    g.drawText(text, getLocalBounds().withTop(waveform.getBottom()), juce::Justification::centred);
}

// The player's screen factory (declared by the player, so that the engine never includes its view).
juce::Component* SamplePlayer::createNativeUI() { return new SamplePlayerUI(this); }
