/*
 * Assembles the panel of one deck: the buttons are bound to the deck's parameters, while the
 * platter, track block and speed graph get the deck itself. A null deck is accepted and leaves the
 * buttons without a parameter.
 */
#include "ui/turntable/DeckControl.h"

#include "turntable/deck/Turntable.h"

namespace
{
MidiParam* deckParam(Turntable* deck, Turntable::Param index)
{
    return deck != nullptr ? &deck->param(index) : nullptr;
}
} // namespace

DeckControl::DeckControl(Turntable* deck)
    : turntable(deck), playButton(deckParam(deck, Turntable::playParam)),
      syncButton(deckParam(deck, Turntable::syncParam)), slipButton(deckParam(deck, Turntable::syncLockParam)),
      disc(deck), info(deck), freqGraph(deck)
{
    setName("Deck Control");
    setComponentID("DeckControl" + juce::String(deck != nullptr ? deck->getIndex() : 0));
    setFocusContainerType(FocusContainerType::focusContainer);
    // Listening to its own nested children brings presses on them to mouseDown() as well. The
    // destructor takes the listener off again.
    addMouseListener(this, true);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    setWantsKeyboardFocus(true);
    setRepaintsOnMouseActivity(true);

    addAndMakeVisible(info);
    addAndMakeVisible(disc);
    addAndMakeVisible(freqGraph);
    addAndMakeVisible(playButton);
    playButton.setAsButton(false);
    addAndMakeVisible(syncButton);
    syncButton.setName("sync");
    syncButton.setTooltip("Sync\nResync this turntables pitch, tempo and position");
    syncButton.setColour(juce::TextButton::textColourOnId, juce::Colours::goldenrod);
    syncButton.setConnectedEdges(juce::Button::ConnectedOnRight);
    addAndMakeVisible(slipButton);
    slipButton.setComponentID("slipMode");
    slipButton.setTooltip("Slip Mode\nAutomatically resync this turntable whenever not scratching or looping");
    slipButton.setConnectedEdges(juce::Button::ConnectedOnLeft);
    // Sizing runs resized(), so it comes after the children have been added and can be stacked.
    setSize(250, 200);
}

DeckControl::~DeckControl() { removeMouseListener(this); }

void DeckControl::mouseDown(const juce::MouseEvent&)
{
    if (turntable != nullptr)
        turntable->focus();
}

void DeckControl::resized()
{
    const int w = getWidth(), h = getHeight();
    info.setBounds(0, 0, w, 3 * h / 4);
    freqGraph.setBounds(0, 0, w, 27);
    // At 250 by 200 the disc is a 125 pixel square at x = 125, overlapping the track block and the
    // speed graph. It is therefore raised above both, without taking keyboard focus.
    disc.setBounds(w / 2, 0, w / 2, w / 2);
    disc.toFront(false);
    playButton.setBounds(0, info.getBottom(), 30, 30);
    syncButton.setBounds(playButton.getRight() + 10, info.getBottom() + 5, 40, 20);
    slipButton.setBounds(syncButton.getRight(), info.getBottom() + 5, 20, 20);
}
