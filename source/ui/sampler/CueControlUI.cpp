/*
 * Shows a sampler's waveform above a row of paired cue and clear buttons. Both setters end in
 * bindTo(), which moves the change listener to the new player, points the waveform at it and
 * rebuilds the buttons; they differ in whether the buttons drive the player's parameters or the
 * deck's. A timer rebinds the panel when another player takes the focus. The player is checked for
 * being alive before its listener is removed.
 */
#include "ui/sampler/CueControlUI.h"

#include "framework/shared/MySharedData.h"
#include "turntable/deck/Turntable.h"
#include "ui/toolkit/ButtonPainter.h"
#include "ui/toolkit/RefreshReadiness.h"

namespace
{
// The deck's own "Cue" and "Clear Cue" parameters.
constexpr int deckFirstCueParam = 14, deckFirstClearCueParam = 22;
} // namespace

CueControlUI::CueControlUI() : waveform(std::make_unique<CueWaveform>(nullptr, nullptr))
{
    setName("Sampler Cues");
    addAndMakeVisible(*waveform);
    // A panel's container takes its width from the panel's own: without one the cues would open as a
    // sliver with a waveform of no width.
    setSize(defaultWidth, defaultHeight);
    startTimer(focusCheckMs);
}

// The delegated constructor finishes first, so the waveform that bindTo() uses already exists. A
// null player leaves the panel unbound.
CueControlUI::CueControlUI(SamplePlayer* player) : CueControlUI() { setSamplePlayer(player); }

CueControlUI::CueControlUI(Turntable* deck) : CueControlUI() { setTurntable(deck); }

CueControlUI::~CueControlUI()
{
    stopTimer();
    cancelPendingUpdate();
    if (auto* p = sampler.get())
        p->removeChangeListener(this);
    cueButtons.clear();
    clearButtons.clear();
    waveform.reset();
}

void CueControlUI::setSamplePlayer(SamplePlayer* player)
{
    // Null keeps the current binding rather than clearing it.
    if (player == nullptr)
        return;
    turntable = nullptr;
    bindTo(player, *player, SamplePlayer::firstCueParam, SamplePlayer::firstClearCueParam);
}

void CueControlUI::setTurntable(Turntable* deck)
{
    auto* player = deck != nullptr ? deck->getActiveSampler() : nullptr;
    if (player == nullptr)
        return;
    turntable = deck;
    // Waveform and cues come from the deck's active sampler, while the buttons work the deck's own
    // parameters.
    bindTo(player, *deck, deckFirstCueParam, deckFirstClearCueParam);
}

void CueControlUI::bindTo(SamplePlayer* player, InternalPlugin& owner, int firstCue, int firstClear)
{
    // Must come before sampler is overwritten. Binding the same player again removes the listener
    // and adds it back, so it stays registered once.
    if (auto* old = sampler.get())
        old->removeChangeListener(this);
    cueButtons.clear();
    clearButtons.clear();

    sampler = player;
    player->addChangeListener(this);
    cues = &player->getCues();
    waveform->setCues(cues);
    waveform->setSamplePlayer(player);

    for (int i = 0; i < CueControl::numCues; ++i)
    {
        // Makes the cue button and its clear button in one pass, so both lists share an index: on
        // a deck, i = 1 uses parameters 15 and 23.
        for (auto [list, index] :
             { std::pair { &cueButtons, firstCue + i }, std::pair { &clearButtons, firstClear + i } })
        {
            auto* b = list->add(new QV_Button(owner.getMidiParam(index)));
            b->setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
            b->getProperties().set(ButtonProperties::square, true);
            addAndMakeVisible(b);
        }
    }
    resized();
}

void CueControlUI::attachToModel(SamplePlayer* player)
{
    // Changes only the cues shown; the listener, the buttons and the bound player stay as they
    // are.
    cues = player != nullptr ? &player->getCues() : nullptr;
    waveform->setCues(cues);
}

void CueControlUI::resized()
{
    const int w = getWidth(), h = getHeight();
    waveform->setBounds(0, 0, w, 2 * h / 3);
    // Each slot holds a cue button and, in its right half, the clear button. At 400 by 90 the
    // waveform is 60 high, a slot is 50 wide, and the third pair sits at x 100 and 125, y 64, 26
    // high.
    const auto slot = (float) w / 8.0f;
    const int y = 2 * h / 3 + 4, bw = (int) (slot / 2.0f), bh = h / 3 - 4;
    for (int i = 0; i < cueButtons.size(); ++i)
    {
        cueButtons[i]->setBounds((int) ((float) i * slot), y, bw, bh);
        if (auto* clear = clearButtons[i])
            clear->setBounds((int) ((float) i * slot + slot / 2.0f), y, bw, bh);
    }
}

void CueControlUI::paint(juce::Graphics&) { refreshColors(); }

juce::String CueControlUI::getTooltip() { return "Sampler Cues \nHot cues for this sampler, for beat juggling"; }

void CueControlUI::timerCallback()
{
    auto* player = getSampler();
    if (player == nullptr || player->isFocused())
        return;
    // The focused object, when it is a player: the pads and screens focus players without going through
    // the player's own focus request.
    auto* focused = dynamic_cast<SamplePlayer*>(player->getSharedData().getFocused());
    // Following the focus goes through setSamplePlayer(), so a panel bound to a deck lets go of it
    // and its buttons then drive the focused player's parameters.
    if (focused != nullptr && focused != player)
        setSamplePlayer(focused);
}

void CueControlUI::changeListenerCallback(juce::ChangeBroadcaster*) { triggerAsyncUpdate(); }

// The panel itself draws nothing: a change only asks whether it could refresh now.
void CueControlUI::handleAsyncUpdate() { RefreshReadiness::isReady(*this); }
