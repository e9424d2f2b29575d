/*
 * Binds four controls to a deck's MIDI parameters and turns a press on the scratch strip into the
 * touch parameter's value, 1 while held and 0 on release. The constructor looks each parameter up
 * through deckParam and lets the panel listen to its children's mouse events. mouseDown and
 * mouseUp pick out those that began on the strip and go through setTouch, which writes the
 * parameter rather than the button. A null deck is accepted: the controls then get a null
 * parameter and setTouch does nothing.
 */
#include "ui/turntable/tt_ScratchControl.h"

#include "turntable/deck/Turntable.h"

namespace
{
MidiParam* deckParam(Turntable* deck, int index) { return deck != nullptr ? deck->getMidiParam(index) : nullptr; }
} // namespace

tt_ScratchControl::tt_ScratchControl(Turntable* deck) : turntable(deck)
{
    setName("Scratch");
    setComponentID("Scratch" + juce::String(deck != nullptr ? deck->getIndex() : 0));
    setFocusContainerType(FocusContainerType::focusContainer);
    // The nested flag is what matters here: the panel's own events reach it anyway, its children's
    // would not.
    addMouseListener(this, true);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    setWantsKeyboardFocus(true);
    setRepaintsOnMouseActivity(true);

    scratchSlider = std::make_unique<QV_Slider>(deckParam(deck, Turntable::scratchParam));
    addAndMakeVisible(*scratchSlider);
    if (scratchSlider->getName() != "Scratch")
    {
        scratchSlider->setName("Scratch");
        scratchSlider->refreshLabel();
    }
    touchButton = std::make_unique<QV_Button>(deckParam(deck, Turntable::touchParam));
    touchButton->setColour(juce::TextButton::textColourOnId, juce::Colours::blue);
    addAndMakeVisible(*touchButton);
    frictionSlider = std::make_unique<QV_Slider>(deckParam(deck, Turntable::frictionParam));
    addAndMakeVisible(*frictionSlider);
    sensitivitySlider = std::make_unique<QV_Slider>(deckParam(deck, Turntable::sensitivityParam));
    addAndMakeVisible(*sensitivitySlider);
    // Setting the size calls resized() at once, which dereferences all four controls, so this has
    // to stay after their creation.
    setSize(150, 200);
}

tt_ScratchControl::~tt_ScratchControl() { removeMouseListener(this); }

void tt_ScratchControl::setTouch(float value)
{
    if (auto* touch = deckParam(turntable, Turntable::touchParam))
        touch->setParamValue(value);
}

// The strip's press and release reach the panel as well (it listens to its children): the release comes
// to the pressed strip wherever the mouse is let go, so "Touch" never stays held.
void tt_ScratchControl::mouseDown(const juce::MouseEvent& e)
{
    if (e.eventComponent == scratchSlider.get())
        setTouch(1.0f);
}

void tt_ScratchControl::mouseUp(const juce::MouseEvent& e)
{
    if (e.eventComponent == scratchSlider.get())
        setTouch(0.0f);
}

void tt_ScratchControl::resized()
{
    scratchSlider->setBounds(0, 0, 20, getHeight());
    frictionSlider->setBoundsRelative(0.3375f, 0.001f, 0.35f, 0.35f);
    sensitivitySlider->setBoundsRelative(0.3375f, 0.4f, 0.35f, 0.35f);
    touchButton->setBoundsRelative(0.2675f, 0.775f, 0.5f, 0.2f);
}
