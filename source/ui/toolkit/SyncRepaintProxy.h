#pragma once

#include "ui/toolkit/FrameSignature.h"

#include <juce_core/juce_core.h>

// JUCE's graphics headers mix float and double in inline code; keep our stricter warnings for our own code.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdouble-promotion")
#include <juce_gui_basics/juce_gui_basics.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

class MySharedData;

// Vertical-blank repainting, at most 40 a second, for a component that cannot derive from the toolkit's
// base (a juce::Slider, for one). A base or member of the component it repaints, so both live equally long.
// Unlike the toolkit's own views it obeys the administrator's "No Graph Painting". A target that describes
// what its next frame would show is repainted only while that changes. Message thread.
class SyncRepaintProxy
{
public:
    explicit SyncRepaintProxy(juce::Component* target);
    virtual ~SyncRepaintProxy();

    // One vertical blank at the given time, in seconds.
    void vb_update(double timestamp);

    double getLastRepaintTime() const noexcept { return lastRepaintTime; }

protected:
    // What the target's next frame would show. The default cannot tell: the target repaints at the capped
    // rate.
    virtual void describeFrame(FrameSignature& frame) { frame.changesEveryFrame(); }

private:
    double lastRepaintTime = 0.0;
    juce::uint64 lastSignature = 0;
    bool framed = false;
    juce::Component* target;
    float maxRepaintRate = 40.0f;
    juce::SharedResourcePointer<MySharedData> sharedData;
    juce::VBlankAttachment vBlankAttachment;

    JUCE_DECLARE_NON_COPYABLE(SyncRepaintProxy)
};
