/*
 * Assembles the main screen for the first deck: waveform, meters, crossfader with its curve, speed
 * control and details row, plus a set of controls that a toolbar elsewhere displays. The
 * constructor builds the parts, sizes the screen and only then listens to the processor, whose
 * change messages lead to refreshUI(), as gaining the focus does. Processor and deck may both be
 * null, and the parts are then built on null sources. The destructor stops the messages before it
 * takes the parts down.
 */
#include "ui/turntable/VantorelEditor.h"

#include "turntable/VantorelProcessor.h"
#include "turntable/deck/Turntable.h"
#include "turntable/deck/TurntableManager.h"
#include "ui/editor/AP_Editor.h"
#include "ui/meters/AudioLevelIndicator.h"
#include "ui/meters/MidiLevelIndicator.h"
#include "ui/rack/PadDetailsRow.h"
#include "ui/toolkit/UiReport.h"
#include "ui/turntable/CrossfaderCurveGraph.h"
#include "ui/turntable/FreqBarDisplay.h"
#include "ui/turntable/PlaySpeedControl.h"
#include "ui/turntable/TT_LinearWaveDisplay.h"

namespace
{
// Gives null without a processor or while its manager holds no turntable, so getTurntable(0) is
// asked only when there is one.
Turntable* firstDeck(VantorelProcessor* p)
{
    return p != nullptr && p->getTurntableManager().getNumTurntables() > 0 ? p->getTurntableManager().getTurntable(0)
                                                                           : nullptr;
}

MidiParam* deckParam(Turntable* deck, int index) { return deck != nullptr ? deck->getMidiParam(index) : nullptr; }

constexpr int bothSides = juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight;
} // namespace

// The two buttons read the member deck, not the argument. Members are initialised in the order of
// their declaration, so deck must stay declared ahead of them.
VantorelEditor::VantorelEditor(VantorelProcessor* p)
    : processor(p), deck(firstDeck(p)), crossfader(p != nullptr ? p->getMidiParam(0) : nullptr),
      syncButton(deckParam(deck, Turntable::syncParam)), slipButton(deckParam(deck, Turntable::syncLockParam))
{
    playSpeed = std::make_unique<PlaySpeedControl>(deck);
    playSpeed->startTimer(speedRepaintMs);

    setName("Container");
    deckView = std::make_unique<TT_LinearWaveDisplay>(deck);
    addAndMakeVisible(*deckView);
    freqBar = std::make_unique<FreqBarDisplay>(deckParam(deck, Turntable::scratchParam));
    addAndMakeVisible(*freqBar);
    outputMeter = std::make_unique<AudioLevelIndicator>(p != nullptr ? &p->getOutputNode() : nullptr, "output");
    outputMeter->setSliderVisible(false);
    addAndMakeVisible(*outputMeter);

    // Both small meters get a size and visibility here but no parent: getToolbarItems() hands them
    // out, and a JUCE component is invisible until told otherwise.
    vinylMeter = std::make_unique<AudioLevelIndicator>(p != nullptr ? p->getVinylAudioNode() : nullptr, "vinyl");
    vinylMeter->setSize(5, 20);
    vinylMeter->setVisible(true);
    midiMeter = std::make_unique<MidiLevelIndicator>();
    midiMeter->source = p;
    midiMeter->setSize(5, 20);
    midiMeter->setVisible(true);

    addAndMakeVisible(crossfader);
    crossfader.style = 0;
    // The editor opens with the crossfader centred: on the crossfader's 0..1 range 0.5 is the middle.
    if (auto* fade = crossfader.getMidiParam())
        fade->setDefaultValue(0.5f, true);
    crossfader.setValue(0.5, juce::dontSendNotification);
    crossfader.hideLabels();

    // "Play Speed" is left where the user or the session put it: it is in semitones, so the value that
    // centres the crossfader would detune the deck by half a semitone at every opening.
    addAndMakeVisible(*playSpeed);
    playSpeed->style = 0;
    playSpeed->hideLabels();

    auto* manager = p != nullptr ? &p->getTurntableManager() : nullptr;
    curveGraph = std::make_unique<CrossfaderCurveGraph>(manager);
    addAndMakeVisible(*curveGraph);
    // The index ties a button to its cut point, and resized() places the buttons by the same
    // index.
    for (int i = 0; i < TurntableManager::numCutButtons; ++i)
        addAndMakeVisible(
            crossPointButtons.add(new QV_Button(manager != nullptr ? &manager->getCutButton(i) : nullptr)));

    buildToolbarControls();

    detailsRow = std::make_unique<PadDetailsRow>(manager != nullptr ? &manager->getFocusedItem() : nullptr);
    addAndMakeVisible(*detailsRow);

    // This calls resized() at once, which uses the child components without testing them, so they
    // must exist by now.
    setSize(defaultWidth, defaultHeight);
    if (processor != nullptr)
        processor->addChangeListener(this);
    refreshUI();
}

// Prepares the controls that getToolbarItems() hands out. They are not added as children of this
// screen, so each has to be made visible and given its size here.
void VantorelEditor::buildToolbarControls()
{
    syncButton.setVisible(true);
    syncButton.setConnectedEdges(bothSides);
    syncButton.setTooltip("Sync\nResync loops to the DAW");
    syncButton.setSize(50, 20);

    slipButton.setVisible(true);
    slipButton.setTooltip("Slip Mode\nAutomatically resync this turntable whenever not scratching or looping");
    slipButton.setConnectedEdges(juce::Button::ConnectedOnLeft);
    slipButton.setSize(20, 20);

    dawButton.setVisible(true);
    dawButton.setConnectedEdges(bothSides);
    dawButton.setClickingTogglesState(true);
    dawButton.setSize(50, 20);
    // The button starts from the processor's present mode, without a notification, as this is no
    // choice by the user.
    dawButton.setToggleState(processor != nullptr && processor->isUsingAutomation(), juce::dontSendNotification);
    dawButton.onClick = [this] {
        // The click has already flipped the toggle when this runs, so the state read here is the
        // new one.
        if (processor != nullptr)
            processor->setToUseAutomation(dawButton.getToggleState());
        refreshUI();
    };

    controlLabel.setVisible(true);
    controlLabel.setSize(100, 20);
    controlLabel.setEditable(false);
    controlLabel.setFont(juce::Font(12.0f, juce::Font::italic));
    controlLabel.setColour(juce::Label::textColourId, juce::Colours::grey);
    controlLabel.setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    controlLabel.setJustificationType(juce::Justification::centredRight);

    midiButton.setVisible(true);
    midiButton.setConnectedEdges(bothSides);
    midiButton.addListener(this);
    midiButton.setSize(60, 20);
    midiButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::greenyellow);
    midiButton.setToggleState(true, juce::dontSendNotification);
    midiButton.setTooltip("Control the turntable with a midi platter");

    vinylButton.setVisible(true);
    vinylButton.addListener(this);
    vinylButton.setConnectedEdges(bothSides);
    vinylButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::lightgreen);
    vinylButton.setSize(60, 20);
    vinylButton.setToggleState(true, juce::dontSendNotification);
    vinylButton.setTooltip("Vinyl");
}

VantorelEditor::~VantorelEditor()
{
    // The listener goes first, so that no change message can refresh the screen while its parts
    // are being destroyed. The processor is used through a plain pointer and must still be alive
    // here.
    if (processor != nullptr)
        processor->removeChangeListener(this);
    vinylButton.removeListener(this);
    midiButton.removeListener(this);
    // These parts go in the reverse order of their making, ahead of the remaining members.
    detailsRow.reset();
    crossPointButtons.clear();
    curveGraph.reset();
    outputMeter.reset();
    freqBar.reset();
    deckView.reset();
}

// The toolbar only borrows these pointers: the editor still owns the components, so whoever shows
// them must neither delete them nor use them after the editor is gone.
juce::Array<juce::Component*> VantorelEditor::getToolbarItems()
{
    juce::Array<juce::Component*> items { &syncButton,      &slipButton, &controlLabel,  &vinylButton,
                                          vinylMeter.get(), &midiButton, midiMeter.get() };
    if (isHostedAsPlugin())
        items.add(&dawButton);
    return items;
}

bool VantorelEditor::isHostedAsPlugin() const noexcept
{
    // A missing processor counts as hosted, so the DAW button is then listed too; its click
    // handler tests for null.
    return processor == nullptr || processor->wrapperType != juce::AudioProcessor::wrapperType_Standalone;
}

// The screen draws nothing of its own beyond refreshing its colours; the picture comes from its
// children.
void VantorelEditor::paint(juce::Graphics&) { refreshColors(); }

void VantorelEditor::focusGained(FocusChangeType) { refreshUI(); }

void VantorelEditor::changeListenerCallback(juce::ChangeBroadcaster*) { refreshUI(); }

void VantorelEditor::resized()
{
    const int w = getWidth(), h = getHeight(), half = h / 2;
    // The right-hand column is measured from the edges: in a screen of 800 by 400 the meter spans
    // y 156 to 196, and the speed control above it ends at 151, leaving five pixels between them.
    outputMeter->setBounds(w - 25 - 4, half - 40 - 4, 10, 40);
    outputMeter->setVisible(true);
    deckView->setBounds(0, 0, w, half);
    freqBar->setBounds(w / 4, 2, w / 2, 20);
    playSpeed->setBounds(w - 25 - 4, 4, 25, half - 45 - 8);

    curveGraph->setBounds(w - 175 - 4, half - 40 - 4, 145, 40);
    // The waveform fills the upper half, so the curve has to be raised above it; false keeps the
    // keyboard focus where it is.
    curveGraph->toFront(false);
    curveGraph->repaint();
    const auto g = curveGraph->getBounds();
    // The buttons sit over the left end, middle and right end of the curve, and subtracting 5
    // centres their width of 10 on each point. The loop indexes this list by button, so it needs
    // an entry for each one.
    const int pointXs[] = { g.getX(), g.getX() + g.getWidth() / 2, g.getRight() };
    for (int i = 0; i < crossPointButtons.size(); ++i)
        crossPointButtons[i]->setBounds(pointXs[i] - 5, g.getY() - 11, 10, 10);

    // The crossfader covers the lower two thirds of the curve: for a height of 40 it starts 13
    // pixels down and is 26 high. It must be raised after the curve, or the curve would cover it.
    crossfader.setBounds(g.getX(), g.getY() + g.getHeight() / 3, g.getWidth(), (2 * g.getHeight()) / 3);
    crossfader.toFront(false);

    detailsRow->setBounds(0, half, w, half);
    detailsRow->toFront(false);
    detailsRow->getResizeCorner().setVisible(false);
}

// The enclosing editor can be found only once this screen has been placed in it, so the watch is
// set up here and not in the constructor.
void VantorelEditor::parentHierarchyChanged() { watchForReport(); }

// The test aid reports the whole editor the screen sits in, toolbar row included, so that what a test reads
// and grabs is what the user sees; a screen on the desktop by itself reports itself.
void VantorelEditor::watchForReport()
{
    if (auto* editor = findParentComponentOfClass<AP_Editor>())
        UiReport::watch(*editor, reportName);
    else if (isOnDesktop())
        UiReport::watch(*this, reportName);
}
