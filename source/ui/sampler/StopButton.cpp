/*
 * Draws a button lit by the player's isPlaying, repainting on the player's change messages and
 * passing messages from other sources to QV_Button.
 */
#include "ui/sampler/StopButton.h"

#include "ui/sampler/TransportFace.h"

StopButton::StopButton(SamplePlayer* player)
    : QV_Button(player != nullptr ? player->getMidiParam(SamplePlayer::stopParam) : nullptr), sampler(player)
{
    if (player != nullptr)
        player->addChangeListener(this);
}

StopButton::~StopButton()
{
    // Null once the player is deleted, which leaves nothing to unregister from.
    if (auto* p = sampler.get())
        p->removeChangeListener(this);
}

bool StopButton::isShownOn() const
{
    auto* p = getSampler();
    return p != nullptr && ! p->isPlaying();
}

void StopButton::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == sampler.get())
        repaint();
    else
        QV_Button::changeListenerCallback(source);
}

void StopButton::paint(juce::Graphics& g) { paintTransportFace(g, *this, boundParam(), isShownOn()); }
