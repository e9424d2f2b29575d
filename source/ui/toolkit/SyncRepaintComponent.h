#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/EdgeFadeFilter.h"

#include <functional>

class MySharedData;

// The base of animated views (scopes, graphs, meters, the platter, pads): repaints driven by the vertical
// blank of the display that shows the view, at most 40 a second whatever the display's rate, and an
// optional edge fade that melts the view's borders into the panel behind it. Its first vertical blank also
// tells every toolkit refresh routine that the process now has a display. Message thread.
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

private:
    EdgeFadeFilter edgeFadeFilter;
    bool edgeFadeEnabled = false;
    double lastRepaintTime = 0.0;
    float maxRepaintRate = 40.0f;
    juce::SharedResourcePointer<MySharedData> sharedData;
    // Last, so that it is detached first: no callback reaches a half-destroyed view.
    juce::VBlankAttachment vBlankAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SyncRepaintComponent)
};
