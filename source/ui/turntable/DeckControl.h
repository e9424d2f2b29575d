/*
 * Declares a panel that owns its controls by value and refers to a deck it does not own. The
 * controls are built with the panel from the same deck pointer and destroyed with it, so
 * references from the getters must not outlive the panel.
 */
#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Button.h"
#include "ui/turntable/TT_DiscUI.h"
#include "ui/turntable/TT_FreqGraph.h"
#include "ui/turntable/TT_Info.h"
#include "ui/turntable/TT_PlayPauseButton.h"

class Turntable;

// The deck's "Deck Control" panel: the spinning platter, the track block, the speed graph, play/pause and
// the joined "Sync" and "Sync Lock" buttons. A press anywhere on it focuses the deck. Message thread.
class DeckControl : public ColorShiftingComponent,
                    public juce::Button::Listener,
                    public juce::ChangeListener,
                    public juce::TooltipClient
{
public:
    explicit DeckControl(Turntable* turntable);
    ~DeckControl() override;

    // Null when the panel was built without a deck.
    Turntable* getBound() const noexcept { return turntable; }
    TT_PlayPauseButton& getPlayButton() noexcept { return playButton; }
    QV_Button& getSyncButton() noexcept { return syncButton; }
    QV_Button& getSlipButton() noexcept { return slipButton; }
    TT_DiscUI& getDisc() noexcept { return disc; }
    TT_Info& getInfo() noexcept { return info; }
    TT_FreqGraph& getFreqGraph() noexcept { return freqGraph; }

    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }
    void mouseDown(const juce::MouseEvent& e) override;
    // The panel draws nothing of its own; what shows comes from its children.
    void paint(juce::Graphics&) override {}
    void focusGained(FocusChangeType) override { repaint(); }
    void focusLost(FocusChangeType) override { repaint(); }
    void resized() override;
    juce::String getTooltip() override { return "Deck Control \nControl some aspects of turntable play"; }
    // Both listener callbacks are empty, so registering the panel with a button or broadcaster has
    // no effect by itself.
    void buttonClicked(juce::Button*) override {}
    void changeListenerCallback(juce::ChangeBroadcaster*) override {}

private:
    // The pointer is const, so showing another deck takes a new panel. It comes first because
    // members are initialised in declaration order.
    Turntable* const turntable;
    TT_PlayPauseButton playButton;
    QV_Button syncButton;
    QV_Button slipButton;
    TT_DiscUI disc;
    TT_Info info;
    TT_FreqGraph freqGraph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DeckControl)
};
