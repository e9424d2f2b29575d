/*
 * Builds the step sequencer's editor, binding each knob to one of the source's parameters and
 * placing the knobs in a row below the graph. Graph, knobs and clear button all act on the same
 * SeqMod. The editor also listens to its children's mouse events, so a press on one of them resets
 * the source's recorded flag. installMakers registers a factory that creates this editor for a
 * SeqMod.
 */
#include "ui/modulation/SeqModUI.h"

#include "modulation/sources/ModSourceViews.h"

#include "framework/shared/MySharedData.h"
#include "ui/toolkit/KnobNames.h"

using KnobNames::clearName;

SeqModUI::SeqModUI(SeqMod* s)
    : AutoModUI(AutoMod::Ptr(s)), source(s), divisions(&s->getStepsParam()), slopeShape(&s->getShapeParam()),
      slopeAmount(&s->getAmtParam()), slopeAnchor(&s->getDestParam()), length(&s->getLengthParam()),
      shapeControl(&s->getSkewParam()), sync(&s->getSyncParam()), range(&s->getRangeParam()), graph(s)
{
    setName(s->getName());

    for (auto* c : std::initializer_list<juce::Component*> { &graph, &length, &divisions, &slopeShape, &slopeAmount,
                                                             &slopeAnchor, &shapeControl, &sync, &range })
        addAndMakeVisible(c);

    clearName(sync);
    clearName(range);

    addAndMakeVisible(clearButton);
    clearButton.setButtonText("X");
    clearButton.setTooltip("Clear Automation: Reset all sequence steps to zero.");
    clearButton.onClick = [this] { source->clearAutomation(0.0f); };

    divisions.setTooltip("Divisions: Adjust the number of steps per beat.");
    slopeShape.setTooltip("Slope Shape: Choose the curve shape between steps.");
    slopeAmount.setTooltip("Slope Amount: Adjust the intensity of the slope curves.");
    slopeAnchor.setTooltip("Slope Anchor: Adjust the timing of the slope inflection point.");
    length.setTooltip("Sequence Length: Adjust the number of bars or beats.");
    shapeControl.setTooltip("Shape Control: Modulate the step sequence shape.");
    sync.setTooltip("Sync: Lock the sequence to host tempo.");
    range.setTooltip("Range: Adjust the vertical range of the sequence.");

    // Any press in the editor, on a knob as much as in the graph, makes the sequence the user's own again.
    addMouseListener(this, true);
}

SeqModUI::~SeqModUI() { removeMouseListener(this); }

// Reached for presses on child components too, because the constructor registers the editor as a
// listener with nested events included.
void SeqModUI::mouseDown(const juce::MouseEvent&) { source->setWasRecorded(false); }

void SeqModUI::paint(juce::Graphics&) { refreshColors(); }

void SeqModUI::resized()
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    graph.setBounds(4, 0, static_cast<int>(w - 8.0f), static_cast<int>(h * 0.6f));

    // This width serves as the limit for a usable layout: below 35 px in total kw falls under 10,
    // and the knobs keep the bounds they had.
    const float kw = w / 3.5f;
    if (kw < 10.0f)
        return;

    const float top = static_cast<float>(graph.getBottom() + 4);
    const float rest = h - top;
    // Six full columns and a half one fill the width: at w = 650 each knob gets 100 px, and the
    // last 50 px go to sync and range.
    const float col = w / 6.5f;

    for (auto* s : { &length, &slopeAnchor, &slopeShape })
        s->labelMode = true;

    const auto place = [&](QV_Slider& s, float x, float y, float width, float height) {
        s.setBounds(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height));
    };
    int k = 0;
    // The order of this list is the order on screen from left to right, and it differs from the
    // order of the members.
    for (auto* s : { &length, &divisions, &slopeAnchor, &slopeAmount, &slopeShape, &shapeControl })
        place(*s, col * static_cast<float>(k++), top, col, rest);

    // Sync and range share the half column, one above the other, each with half of the row's
    // height.
    place(sync, 6.0f * col, top, col / 2.0f, rest / 2.0f);
    place(range, 6.0f * col, top + rest / 2.0f, col / 2.0f, rest / 2.0f);

    // The button's own rule leaves it no room at any width (col is always narrower than kw); it is kept so
    // that its function stays reachable should the layout change.
    const float m = juce::jmin(col - kw - 8.0f, kw);
    if (m > 15.0f)
        clearButton.setBounds(static_cast<int>(col - m - 4.0f), static_cast<int>(top), static_cast<int>(m),
                              static_cast<int>(m));
    else
        clearButton.setBounds(0, 0, 0, 0);
}

void SeqModUI::installMakers()
{
    // The maker returns a new, unparented component as a raw pointer, so deleting it falls to
    // whoever receives it.
    ViewMakers<ModSourceViews::Editor>::set<SeqMod>(
        [](SeqMod& source) -> juce::Component* { return new SeqModUI(&source); });
}
