/*
 * Builds and lays out a panel of a platter, two buttons and two disabled strips around an optional
 * player. The strips show parameters owned by the panel, while three further controls are bound to
 * the player's own parameters. A button click goes no further than a change message from the
 * player and a repaint. The panel holds a plain pointer to the player and does not own it, so the
 * player has to outlive its use here.
 */
#include "ui/sampler/ttControlRowUI.h"

#include "framework/shared/MySharedData.h"
#include "sampler/player/SamplePlayer.h"

namespace
{
// The constructor's initialiser list runs before any check in its body, so a missing player is
// turned into a null parameter here.
MidiParam* playerParam(SamplePlayer* player, int index)
{
    return player != nullptr ? player->getMidiParam(index) : nullptr;
}
} // namespace

ttControlRowUI::ttControlRowUI(SamplePlayer* player)
    : samplePlayer(player), disc(nullptr), freqParam("freq", { 0.0f, 1.0f }), scratchParam("scratch", { 0.0f, 1.0f }),
      playerFreqSlider(playerParam(player, SamplePlayer::freqParam)),
      playerTempoSlider(playerParam(player, SamplePlayer::tempoParam)), freqSlider(&freqParam),
      scratchSlider(&scratchParam), resyncButton(playerParam(player, SamplePlayer::resyncParam))
{
    setName("Turntable Link");
    for (auto* button : { &deckOneButton, &deckTwoButton })
    {
        addAndMakeVisible(*button);
        button->setButtonText(button == &deckOneButton ? "I " : "II");
        button->addListener(this);
        button->setColour(juce::TextButton::buttonOnColourId, findColour(StyleSheet::raisedColorId));
        button->setColour(juce::TextButton::textColourOffId, findColour(StyleSheet::textColorId));
        button->setColour(juce::TextButton::textColourOnId, findColour(StyleSheet::backgroundColorId));
        button->setConnectedEdges(juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    }
    // Kept for the player's parameters, but never laid out.
    addAndMakeVisible(playerFreqSlider);
    addAndMakeVisible(playerTempoSlider);
    addAndMakeVisible(freqSlider);
    addAndMakeVisible(scratchSlider);
    addAndMakeVisible(disc);
    freqSlider.setEnabled(false);
    scratchSlider.setEnabled(false);
    freqParam.setDefaultValue(freqParam.getNormalisableRange().convertTo0to1(0.0f), true);
    // The panel listens to itself so that mouse events of its nested children reach it too; the
    // destructor takes the listener off again.
    addMouseListener(this, true);
    setRepaintsOnMouseActivity(true);
    // Comes last because it runs resized(), which places the children.
    setSize(130, 100);
}

ttControlRowUI::~ttControlRowUI()
{
    removeMouseListener(this);
    deckOneButton.removeListener(this);
    deckTwoButton.removeListener(this);
}

void ttControlRowUI::buttonClicked(juce::Button*)
{
    if (samplePlayer != nullptr)
        samplePlayer->sendChangeMessage();
    repaint();
}

// At 130 by 100 the platter is 65 wide, a is 69 and b is 28: the strips and the buttons below them
// start at 69 and 97.
void ttControlRowUI::resized()
{
    const int w = getWidth(), h = getHeight();
    disc.setBounds(0, 0, w / 2, h);
    const int a = w / 2 + 4, b = w / 4 - 4;
    freqSlider.setBounds(a, 0, b, h / 2);
    scratchSlider.setBounds(a + b, 0, b, h / 2);
    deckOneButton.setBounds(a, h - 24, b, 22);
    deckTwoButton.setBounds(a + b, h - 24, b, 22);
}
