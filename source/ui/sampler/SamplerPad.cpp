#include "ui/sampler/SamplerPad.h"

SamplerPad::SamplerPad(SamplePlayer* player) : sampler(player) { setSize(60, 60); }

void SamplerPad::paint(juce::Graphics& g)
{
    auto* player = getSampler();
    const auto bounds = getLocalBounds().toFloat().reduced(2.0f);
    g.setColour(player != nullptr ? player->getStateColour() : juce::Colours::darkgrey);
    g.fillRoundedRectangle(bounds, 4.0f);
    if (player == nullptr)
        return;

    // The player's state icon in the middle, and a download's progress along the bottom edge.
    auto icon = player->getStatePath();
    if (! icon.isEmpty())
    {
        const auto area = bounds.reduced(bounds.getWidth() * 0.3f);
        icon.applyTransform(icon.getTransformToScaleToFit(area, true));
        g.setColour(juce::Colours::white.withAlpha(0.8f));
        g.fillPath(icon);
    }
    if (player->isDownloading())
    {
        const auto progress = juce::jlimit(0.0f, 1.0f, player->getDownloadProgress());
        g.setColour(juce::Colours::skyblue);
        g.fillRect(bounds.withTop(bounds.getBottom() - 3.0f).withWidth(bounds.getWidth() * progress));
    }
}

// The pad factory (declared by the player, so that the engine never includes its view).
juce::Component* SamplePlayer::getPad() { return new SamplerPad(this); }
