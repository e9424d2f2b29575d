#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/EdgeFadeFilter.h"
#include "ui/toolkit/FrameSignature.h"

#include <functional>

class MySharedData;

// The base of animated views (scopes, graphs, meters, the platter, pads): repaints driven by the vertical
// blank of the display that shows the view, at most 40 a second whatever the display's rate, and an
// optional edge fade that melts the view's borders into the panel behind it. Its first vertical blank also
// tells every toolkit refresh routine that the process now has a display. A view that describes what its
// next frame would show (describeFrame) is repainted only while that changes, so a still view costs no
// paint. Message thread.
class SyncRepaintComponent : public ColorShiftingComponent
{
public:
    // The clock of vb_update, in seconds. Tests replace it to drive vertical blanks at chosen times.
    using Clock = std::function<double()>;
    // Returns the clock it replaced; an empty clock restores the high-resolution counter.
    static Clock setClock(Clock clock);
    static double now();

    SyncRepaintComponent();
    ~SyncRepaintComponent() override;

    // One vertical blank (its time stamp is not used: JUCE 7's attachment passes none).
    void vb_update(double);

    void setEdgeFadeEnabled(bool on);
    bool isEdgeFadeEnabled() const noexcept { return edgeFadeEnabled; }
    EdgeFadeFilter& getEdgeFadeFilter() noexcept { return edgeFadeFilter; }

    double getLastRepaintTime() const noexcept { return lastRepaintTime; }
    float getMaxRepaintRate() const noexcept { return maxRepaintRate; }
    // Whether the last vertical blank found nothing new to show, and how many repaints the vertical blanks
    // asked for so far.
    bool isStill() const noexcept { return still; }
    int getFrameRequests() const noexcept { return frameRequests; }

protected:
    // What the next frame would show. The default cannot tell, so such a view repaints at the capped rate.
    virtual void describeFrame(FrameSignature& frame) { frame.changesEveryFrame(); }
    // A view that shows the frame it drew the time before needs two repaints for a change to reach the
    // screen.
    void setFramesPerChange(int frames) noexcept { framesPerChange = juce::jmax(1, frames); }

private:
    EdgeFadeFilter edgeFadeFilter;
    bool edgeFadeEnabled = false;
    double lastRepaintTime = 0.0, lastLook = 0.0;
    float maxRepaintRate = 40.0f;
    juce::uint64 lastSignature = 0;
    int framesSinceChange = 0, framesPerChange = 1;
    bool still = false;
    int frameRequests = 0;
    juce::SharedResourcePointer<MySharedData> sharedData;
    // Last, so that it is detached first: no callback reaches a half-destroyed view.
    juce::VBlankAttachment vBlankAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SyncRepaintComponent)
};
