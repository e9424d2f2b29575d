/*
 * Wires slice buttons and two knobs to a deck's MIDI parameters and stacks them around a loop
 * waveform. The constructor fetches each parameter through deckParam, which gives null for a null
 * deck. Its last step sets the size, which runs resized() and so needs the waveform and both knobs
 * to exist already.
 */
#include "ui/turntable/tt_Slicer.h"

#include "ui/toolkit/KnobNames.h"

#include "framework/shared/MySharedData.h"
#include "turntable/deck/Turntable.h"

namespace
{
MidiParam* deckParam(Turntable* deck, int index) { return deck != nullptr ? deck->getMidiParam(index) : nullptr; }
} // namespace

tt_Slicer::tt_Slicer(Turntable* deck) : turntable(deck)
{
    setName("Slicer");
    setComponentID("Slicer" + juce::String(deck != nullptr ? deck->getIndex() : 0));
    setFocusContainerType(FocusContainerType::focusContainer);
    addMouseListener(this, true);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    setWantsKeyboardFocus(true);
    setRepaintsOnMouseActivity(true);

    stutterSlider = std::make_unique<QV_Slider>(deckParam(deck, Turntable::sliceLengthParam));
    addAndMakeVisible(*stutterSlider);
    KnobNames::rename(*stutterSlider, "Stutter");
    pitchSlider = std::make_unique<QV_Slider>(deckParam(deck, Turntable::playSpeedParam));
    addAndMakeVisible(*pitchSlider);
    KnobNames::rename(*pitchSlider, "Pitch");
    loopWaveform = std::make_unique<LoopWaveform>(deck);
    addAndMakeVisible(*loopWaveform);
    for (int i = 0; i < Turntable::numSlices; ++i)
    {
        // The slice parameters have to be numbered consecutively from firstSliceParam, in the
        // order the buttons stand. The array owns the buttons.
        auto* button = sliceButtons.add(new QV_Button(deckParam(deck, Turntable::firstSliceParam + i)));
        button->setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        addAndMakeVisible(button);
    }
    setSize(350, 200);
}

tt_Slicer::~tt_Slicer() { removeMouseListener(this); }

void tt_Slicer::resized()
{
    const int w = getWidth(), h = getHeight();
    // Whole pixels only: a width of 350 gives 43 per button, so eight end at 344 and 6 pixels stay
    // empty on the right.
    const int b = w / 8;
    for (int i = 0; i < sliceButtons.size(); ++i)
        sliceButtons.getUnchecked(i)->setBounds(i * b, 0, b, buttonHeight);
    loopWaveform->setBounds(0, buttonHeight, w, waveformHeight);
    const int top = buttonHeight + waveformHeight;
    // The knobs are squares filling what is left: 200 - 77 = 123 at the initial height. Below 77
    // they shrink to nothing instead of getting a negative size.
    const int s = juce::jmax(0, h - top);
    stutterSlider->setBounds(0, top, s, s);
    pitchSlider->setBounds(s, top, s, s);
}
