/*
 * Decides on each vertical blank whether a view asks for a repaint. A blank must pass the rate
 * limit and the enabled check before describeFrame is called, and the resulting signature is then
 * compared with the last one. All views read one replaceable clock.
 */
#include "ui/toolkit/SyncRepaintComponent.h"

#include "framework/shared/MySharedData.h"

namespace
{
SyncRepaintComponent::Clock& clockFunction()
{
    static SyncRepaintComponent::Clock clock;
    return clock;
}
} // namespace

SyncRepaintComponent::Clock SyncRepaintComponent::setClock(Clock clock)
{
    auto previous = std::move(clockFunction());
    clockFunction() = std::move(clock);
    return previous;
}

double SyncRepaintComponent::now()
{
    if (auto& clock = clockFunction())
        return clock();
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

SyncRepaintComponent::SyncRepaintComponent() : vBlankAttachment(this, [this] { vb_update(now()); }) {}

SyncRepaintComponent::~SyncRepaintComponent()
{
    vBlankAttachment = juce::VBlankAttachment();
    setComponentEffect(nullptr);
}

void SyncRepaintComponent::vb_update(double)
{
    if (! sharedData->vBlankSeen.load())
        sharedData->vBlankSeen.store(true);

    // A still view is looked at no more often than a moving one is drawn.
    const auto t = now();
    // On a 60 Hz display the next blank comes after 16.7 ms, short of the 25 ms needed, so every
    // second one passes: 30 repaints a second.
    if (t - lastRepaintTime < 1.0 / (double) maxRepaintRate || t - lastLook < 1.0 / (double) maxRepaintRate)
        return;
    if (! isEnabled())
        return;
    lastLook = t;

    FrameSignature frame;
    describeFrame(frame);
    still = false;
    if (! frame.isAlwaysNew())
    {
        const bool changed = frame.getValue() != lastSignature;
        // With framesPerChange at 2, a change repaints and counts 1, the next equal frame repaints
        // and counts 2, and the one after is still.
        still = ! changed && framesSinceChange >= framesPerChange;
        if (still)
            return;
        if (changed)
        {
            lastSignature = frame.getValue();
            framesSinceChange = 0;
        }
        ++framesSinceChange;
    }
    lastRepaintTime = t;
    ++frameRequests;
    repaint();
}

void SyncRepaintComponent::setEdgeFadeEnabled(bool on)
{
    if (on)
        setOpaque(false);
    edgeFadeEnabled = on;
    setComponentEffect(on ? &edgeFadeFilter : nullptr);
    // The shared mask is made with the shared data and kept for the process; nothing is left to build here.
    jassert(sharedData->getEdgeFadeMask().isValid());
}
