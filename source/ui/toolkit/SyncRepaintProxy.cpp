/*
 * Turns a vertical blank into at most one repaint of the target, after checking the painting
 * switch, the target's state, the time since the last repaint and the frame's signature.
 */
#include "ui/toolkit/SyncRepaintProxy.h"

#include "framework/shared/MySharedData.h"

SyncRepaintProxy::SyncRepaintProxy(juce::Component* targetIn)
    : target(targetIn),
      vBlankAttachment(targetIn, [this] { vb_update(juce::Time::getMillisecondCounterHiRes() / 1000.0); })
{}

SyncRepaintProxy::~SyncRepaintProxy() { vBlankAttachment = juce::VBlankAttachment(); }

void SyncRepaintProxy::vb_update(double timestamp)
{
    if (sharedData->noGraphPainting || target == nullptr || ! target->isEnabled())
        return;

    if (timestamp - lastRepaintTime < 1.0 / (double) maxRepaintRate)
        return;

    FrameSignature frame;
    describeFrame(frame);
    if (! frame.isAlwaysNew())
    {
        // Without framed, a first signature equal to the initial 0 would never be painted.
        if (framed && frame.getValue() == lastSignature)
            return;
        framed = true;
        lastSignature = frame.getValue();
    }
    target->repaint();
    lastRepaintTime = timestamp;
}
