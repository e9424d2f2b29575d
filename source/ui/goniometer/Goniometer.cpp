#include "ui/goniometer/Goniometer.h"

#include "framework/shared/MySharedData.h"
#include "ui/toolkit/RefreshReadiness.h"
#include "ui/toolkit/StyleSheet.h"

Goniometer::Goniometer(LockFreeQueue::Ptr left, LockFreeQueue::Ptr right)
    : XY_Graph(nullptr, -1, -1), trace(std::move(left), std::move(right))
{
    setOpaque(true);
    setBaseColorShift(0.5f, 1.4f);
}

void Goniometer::paint(juce::Graphics& g)
{
    refreshColors();
    g.fillAll(findColour(StyleSheet::deepBackgroundColorId));
}

void Goniometer::resized()
{
    // Too small to read: keep the images and layout it already has.
    if (getWidth() >= minLayoutSize && getHeight() >= minLayoutSize)
        XY_Graph::resized();
}

void Goniometer::refreshGraph()
{
    if (! RefreshReadiness::isReady(*this, true))
        return;
    refreshColors();

    // The canvas toggles the shown image after each frame it draws, so when it asks for the next frame the
    // image still on screen is the "drawing" one: that is the previous frame, the echo under this one. The
    // frame goes into the other image, which the canvas then shows. The graph itself does not toggle, or
    // the two toggles would cancel and every frame would echo the same stale image.
    trace.drawFrame(getShownImage(), getDrawingImage(), sharedData->getPlayHead().getCurrentBeat() == 1,
                    findColour(StyleSheet::textColorId));
}

void Goniometer::describeGraph(FrameSignature& frame)
{
    if (trace.hasFrameWaiting())
        ++framesWaiting;
    frame.add(framesWaiting);
}

// As the graph's own mouse handling, without the cursor changes: the trace stays visible under the pointer.
void Goniometer::mouseDown(const juce::MouseEvent& e) { setFromMouse(e, true); }
void Goniometer::mouseDrag(const juce::MouseEvent& e) { setFromMouse(e, false); }
void Goniometer::mouseUp(const juce::MouseEvent&) { endGestures(); }
