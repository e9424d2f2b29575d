/*
 * Builds the panel for a drawn-curve source, binding its knobs to the source's parameters and its
 * editor to the source's curve. A timer carries the play position from the source into the curve,
 * from where the editor reads it when painting. installMakers() registers the function that
 * creates the panel.
 */
#include "ui/modulation/CurveModUI.h"

#include "modulation/sources/ModSourceViews.h"

#include "ui/toolkit/KnobNames.h"

CurveModUI::CurveModUI(CurveMod* s)
    : AutoModUI(AutoMod::Ptr(s)), source(s), curveEditor(&s->getCurve()), length(&s->getLengthParam()),
      loop(&s->getLoopModeParam()), sync(&s->getSyncParam()), mode(&s->getRangeParam())
{
    setName(s->getName());
    for (auto* c : std::initializer_list<juce::Component*> { &curveEditor, &length, &loop, &sync, &mode })
        addAndMakeVisible(c);
    for (auto* k : { &sync, &mode, &loop })
        KnobNames::clearName(*k);
    length.labelMode = true;

    length.setTooltip("Length: Adjust the duration of the curve sweep (bars/beats).");
    loop.setTooltip("Loop: repeat the curve continuously, or play once (one-shot).");
    sync.setTooltip("Sync: Lock the curve to host tempo.");
    mode.setTooltip("Mode: +/- for bipolar output, + for unipolar output.");

    startTimerHz(refreshHz);
}

CurveModUI::~CurveModUI() { stopTimer(); }

// The playhead is set before the repaint is requested, so the next frame shows the new position.
void CurveModUI::timerCallback()
{
    // The position the audio thread published with its last block: no running state is touched here.
    source->getCurve().setPlayhead(source->getPlayPosition());
    curveEditor.repaint();
}

void CurveModUI::resized()
{
    const int w = getWidth(), h = getHeight();
    curveEditor.setBounds(4, 0, w - 8, static_cast<int>(static_cast<float>(h) * 0.6f));
    // Below this width the knobs keep their earlier bounds.
    if (w < 40)
        return;

    // The knobs are squares filling the rest: at a height of 100 the curve takes 60, top is 64 and
    // s is 36, with sync and mode stacked 18 high each.
    const int top = curveEditor.getBottom() + 4;
    const int s = h - top;
    length.setBounds(0, top, s, s);
    loop.setBounds(w - 2 * s, top, s, s);
    sync.setBounds(w - s, top, s, s / 2);
    mode.setBounds(w - s, top + s / 2, s, s / 2);
}

void CurveModUI::installMakers()
{
    ViewMakers<ModSourceViews::Editor>::set<CurveMod>(
        [](CurveMod& source) -> juce::Component* { return new CurveModUI(&source); });
}
