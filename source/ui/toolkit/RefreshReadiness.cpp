/*
 * Answers the readiness question through early returns: the forced flag, one atomic for the whole
 * process, wins before the component is looked at, and otherwise each condition must hold in turn.
 */
#include "ui/toolkit/RefreshReadiness.h"

#include "framework/shared/MySharedData.h"

#include <atomic>

namespace
{
std::atomic<bool>& forcedFlag()
{
    static std::atomic<bool> forced { false };
    return forced;
}
} // namespace

bool RefreshReadiness::setForcedReady(bool forced) noexcept { return forcedFlag().exchange(forced); }
bool RefreshReadiness::isForcedReady() noexcept { return forcedFlag().load(); }

bool RefreshReadiness::isReady(const juce::Component& c, bool waitForStartup)
{
    if (isForcedReady())
        return true;

    auto* peer = c.getPeer();
    if (peer == nullptr || peer->getNativeHandle() == nullptr || c.getTopLevelComponent() == nullptr)
        return false;

    juce::SharedResourcePointer<MySharedData> shared;
    if (! shared->vBlankSeen.load())
        return false;
    if (c.getWidth() < 1 || c.getHeight() < 1)
        return false;
    // Strictly greater: a caller that waits still gets false at exactly 500 and true from 501.
    return ! waitForStartup || juce::Time::getMillisecondCounter() > startupMs;
}
