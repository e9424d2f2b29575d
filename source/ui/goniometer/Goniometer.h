#pragma once

#include "ui/goniometer/GoniometerTrace.h"
#include "ui/toolkit/XY_Graph.h"

// The stereo scope of the effect editors: left against right from the two queues the audio thread feeds,
// drawn by a GoniometerTrace into the graph's images, with an echo that drifts on each bar's first beat.
// It has no plug-in or parameters of its own; an owner may bind two with linkXY to make it a pad.
// Message thread.
class Goniometer : public XY_Graph
{
public:
    static constexpr int minLayoutSize = 100;

    Goniometer(LockFreeQueue::Ptr left, LockFreeQueue::Ptr right);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void refreshGraph() override;
    // A new frame comes with new samples; without them the picture stands.
    void describeGraph(FrameSignature& frame) override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    const GoniometerTrace& getTrace() const noexcept { return trace; }

private:
    GoniometerTrace trace;
    juce::uint32 framesWaiting = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Goniometer)
};
