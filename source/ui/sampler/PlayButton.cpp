/*
 * Draws a transport face lit by the player's playing state, and redraws it when the player reports
 * a change.
 */
#include "ui/sampler/PlayButton.h"

#include "ui/sampler/TransportFace.h"

PlayButton::PlayButton(SamplePlayer* player)
    : QV_Button(player != nullptr ? player->getMidiParam(SamplePlayer::playParam) : nullptr), sampler(player)
{
    if (player != nullptr)
        player->addChangeListener(this);
}

PlayButton::~PlayButton()
{
    // The weak reference is null if the player was deleted first, and there is then nothing to
    // unregister from.
    if (auto* p = sampler.get())
        p->removeChangeListener(this);
}

bool PlayButton::isShownOn() const
{
    auto* p = getSampler();
    return p != nullptr && p->isPlaying();
}

void PlayButton::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    // Messages from other sources belong to the base class and must be passed on to it.
    if (source == sampler.get())
        repaint();
    else
        QV_Button::changeListenerCallback(source);
}

void PlayButton::paint(juce::Graphics& g) { paintTransportFace(g, *this, boundParam(), isShownOn()); }
