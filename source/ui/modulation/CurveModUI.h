#pragma once

#include "modulation/sources/CurveMod.h"
#include "ui/modulation/AutoModUI.h"
#include "ui/modulation/CurveEditor.h"
#include "ui/toolkit/QV_Slider.h"

// Editor of a drawn-curve source: the curve editor on the source's curve, whose playhead it moves to the
// source's play position 30 times a second, over the length, loop, sync and mode knobs. Message thread.
class CurveModUI : public AutoModUI, private juce::Timer
{
public:
    // Gives the sources of this kind their panel: see ModSourceViews.
    static void installMakers();

    static constexpr int refreshHz = 30;

    explicit CurveModUI(CurveMod* source);
    ~CurveModUI() override;

    CurveMod* getSource() const noexcept { return source; }
    CurveEditor& getCurveEditor() noexcept { return curveEditor; }
    QV_Slider& getLengthKnob() noexcept { return length; }
    QV_Slider& getLoopKnob() noexcept { return loop; }
    QV_Slider& getSyncKnob() noexcept { return sync; }
    QV_Slider& getModeKnob() noexcept { return mode; }

    void paint(juce::Graphics&) override { refreshColors(); } // draws nothing of its own
    void resized() override;
    // One refresh of the play position (what the timer does).
    void timerCallback() override;

private:
    CurveMod* source;
    CurveEditor curveEditor;
    QV_Slider length, loop, sync, mode;

    JUCE_DECLARE_NON_COPYABLE(CurveModUI)
};
