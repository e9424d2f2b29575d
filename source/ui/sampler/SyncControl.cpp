/*
 * Builds a panel of controls bound to one player's parameters and keeps it in step with them.
 * playerParam looks up each MidiParam and gives null without a player, so the panel can also be
 * built unbound. A choice in the measures box goes through comboBoxChanged to the player's
 * setSyncedLength. The timer and valueChanged both lead to refreshUI, which reads the sync lock
 * and enables or disables the tempo slider. The player is held as a plain pointer and read on
 * later ticks, so it must outlive the panel.
 */
#include "ui/sampler/SyncControl.h"

#include "ui/toolkit/KnobNames.h"

#include "sampler/player/SamplePlayer.h"
#include "ui/toolkit/RefreshReadiness.h"

namespace
{
MidiParam* playerParam(SamplePlayer* player, int index)
{
    return player != nullptr ? player->getMidiParam(index) : nullptr;
}

// The default is handed over as a 0 to 1 position in the parameter's range: on a linear range of 0
// to 4, plain 1 becomes 0.25. A value outside the range is clamped first and lands on the nearer
// end. A slider without a parameter is left alone.
void setDefaultAt(QV_Slider& slider, float plain)
{
    if (auto* p = slider.getMidiParam())
        p->setDefaultValue(p->getNormalisableRange().convertTo0to1(
                               juce::jlimit(p->getNormalisableRange().start, p->getNormalisableRange().end, plain)),
                           true);
}

juce::String plainText(SamplePlayer* player, int index)
{
    auto* p = playerParam(player, index);
    return p != nullptr ? juce::String(p->getParamValue()) : juce::String();
}
} // namespace

SyncControl::SyncControl(SamplePlayer* player)
    : samplePlayer(player), tempoSlider(playerParam(player, SamplePlayer::tempoParam)),
      pitchSlider(playerParam(player, SamplePlayer::pitchSemisParam)),
      freqSlider(playerParam(player, SamplePlayer::speedParam)), measuresBox("length", nullptr), keyBox("key", nullptr),
      resyncButton(playerParam(player, SamplePlayer::resyncParam)),
      syncPositionButton(playerParam(player, SamplePlayer::syncPositionParam)),
      syncLockButton(playerParam(player, SamplePlayer::syncLockParam))
{
    setName("Tempo & Key");
    addAndMakeVisible(freqSlider);
    KnobNames::rename(freqSlider, "Freq");
    addAndMakeVisible(pitchSlider);
    KnobNames::rename(pitchSlider, "Pitch");
    setDefaultAt(pitchSlider, 0.0f);
    addAndMakeVisible(tempoSlider);
    setDefaultAt(tempoSlider, 1.0f);

    // The item id is the number of measures itself, which comboBoxChanged passes on as the length.
    for (int id : { 1, 2, 3, 4, 6, 8, 12, 16 })
        measuresBox.addItem(juce::String(id), id);
    measuresBox.addListener(this);
    // Shown while no item is selected, so a length missing from the list, such as 5, can still be
    // displayed.
    measuresBox.setTextWhenNothingSelected(plainText(player, SamplePlayer::measureLengthBaseParam));
    measuresBox.setSelectedId(0, juce::dontSendNotification);
    addAndMakeVisible(measuresBox);

    // JUCE keeps id 0 for "nothing selected", so the semitones are shifted by 13: id 25 reads +12,
    // id 13 reads 0 and id 1 reads -12. Counting down puts the highest pitch at the top.
    for (int id = 25; id >= 1; --id)
        keyBox.addItem((id >= 14 ? " +" : " ") + juce::String(id - 13), id);
    keyBox.addListener(this);
    keyBox.setTextWhenNothingSelected(plainText(player, SamplePlayer::pitchSemisParam));
    keyBox.setSelectedId(0, juce::sendNotification);
    addAndMakeVisible(keyBox);

    applyButton.addListener(this);
    applyButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    addAndMakeVisible(applyButton);
    resyncButton.setTooltip("Resync to master");
    resyncButton.setConnectedEdges(juce::Button::ConnectedOnRight);
    addAndMakeVisible(resyncButton);
    syncLockButton.setTooltip("Always sync to master");
    syncLockButton.setConnectedEdges(juce::Button::ConnectedOnLeft);
    addAndMakeVisible(syncLockButton);
    syncPositionButton.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    addAndMakeVisible(syncPositionButton);
    addAndMakeVisible(tempoLabel);
    addAndMakeVisible(keyLabel);

    refreshUI();
    // The size change calls resized, which hides applyButton and syncPositionButton after
    // addAndMakeVisible has shown them.
    setSize(180, 150);
    startTimer(refreshIntervalMs);
}

SyncControl::~SyncControl()
{
    measuresBox.removeListener(this);
    keyBox.removeListener(this);
    applyButton.removeListener(this);
}

void SyncControl::comboBoxChanged(juce::ComboBox* box)
{
    // The key box only shows the pitch.
    if (box != &measuresBox || samplePlayer == nullptr)
        return;
    // Id 0 means no selection and sets no length.
    if (const int id = measuresBox.getSelectedId(); id > 0)
        samplePlayer->setSyncedLength((float) id);
}

void SyncControl::valueChanged(juce::Value&)
{
    // Kept callable from any thread; refreshUI itself touches components, so another thread posts it and
    // does not wait.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        refreshUI();
        return;
    }
    juce::MessageManager::callAsync([self = juce::Component::SafePointer<SyncControl>(this)] {
        if (self != nullptr)
            self->refreshUI();
    });
}

void SyncControl::refreshUI()
{
    if (! RefreshReadiness::isReady(*this, true))
        return;
    auto* lock = playerParam(samplePlayer, SamplePlayer::syncLockParam);
    // Without a lock parameter the slider stays enabled.
    tempoSlider.setEnabled(lock == nullptr || lock->getParamValue() == 0.0f);
}

void SyncControl::resized()
{
    const int w = getWidth(), h = getHeight();
    const int half = w / 2, t = w / 3;
    // Rounded: 0.7 x 90 is 62.99... in binary, and the pair is meant to be 63 + 27 pixels.
    resyncButton.setBounds(0, 0, juce::roundToInt(0.7 * half), 20);
    syncLockButton.setBounds(resyncButton.getRight(), 0, juce::roundToInt(0.3 * half), 20);
    applyButton.setBounds(half, 0, half, 20);
    applyButton.setVisible(false);
    syncPositionButton.setBounds(0, 0, half, 20);
    syncPositionButton.setVisible(false);

    // At 180 x 150, t is 60 and s is 88: the sliders span y 22 to 110 and the boxes 130 to 150.
    // The 20 pixels between them leave room for the captions.
    const int s = h - 22 - 40;
    tempoSlider.setBounds(0, 22, t, s);
    measuresBox.setBounds(0, tempoSlider.getBottom() + 20, t, 20);
    pitchSlider.setBounds(t, 22, t, s);
    keyBox.setBounds(t, pitchSlider.getBottom() + 20, t, 20);
    freqSlider.setBounds(2 * t, 22, t, s);
    repaint();
}

void SyncControl::paint(juce::Graphics& g)
{
    refreshColors();
    g.setColour(findColour(StyleSheet::raisedColorId));
    g.setFont(juce::Font(13.0f, juce::Font::italic));
    // Each caption takes the 15 pixels right above its box, so it follows the box when the layout
    // changes.
    for (auto [box, caption] : { std::pair<juce::Component*, const char*> { &measuresBox, "measures" },
                                 std::pair<juce::Component*, const char*> { &keyBox, "key" } })
        g.drawText(caption, box->getX(), box->getY() - 15, box->getWidth(), 15, juce::Justification::centred, true);
}
