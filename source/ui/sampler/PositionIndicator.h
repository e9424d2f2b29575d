#pragma once

#include "sampler/player/SamplePlayer.h"
#include "ui/toolkit/ColorShiftingComponent.h" // JUCE's graphics classes, included without their warnings

#include <functional>

// The handle of one of a sample player's eight cues on its waveform view: the cue's number over a line at
// the cue, 20 pixels wide and as high as the view. Dragging it moves the cue within the view's visible
// range; Delete or Backspace clears the cue. It reads the range of its parent, a WaveformViewer, and does
// nothing under any other parent. Message thread.
class PositionIndicator : public juce::Component, public juce::KeyListener
{
public:
    static constexpr int handleWidth = 20;

    PositionIndicator(SamplePlayer* player, int index);
    ~PositionIndicator() override;

    // Places the handle over its cue for a visible range, or hides it when the cue is empty or out of view.
    void checkLocation(float start, float width);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;

    juce::WeakReference<InternalPlugin> sampler;
    bool selected = false;
    std::function<void()> onClick;
    int getIndex() const noexcept { return index; }

private:
    SamplePlayer* getSampler() const { return dynamic_cast<SamplePlayer*>(sampler.get()); }

    int index = 0;

    JUCE_DECLARE_NON_COPYABLE(PositionIndicator)
};
