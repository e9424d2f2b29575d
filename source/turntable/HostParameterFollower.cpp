/*
 * A timer polls the parameter and compares it with the value last announced, which starts as the
 * current one.
 */
#include "turntable/HostParameterFollower.h"

namespace
{
constexpr int followIntervalMs = 33;
} // namespace

HostParameterFollower::HostParameterFollower(juce::AudioProcessorParameter& parameterToFollow,
                                             std::function<bool()> isSuspended)
    : parameter(parameterToFollow), suspended(std::move(isSuspended)), lastAnnounced(parameterToFollow.getValue())
{
    startTimer(followIntervalMs);
}

HostParameterFollower::~HostParameterFollower() { stopTimer(); }

void HostParameterFollower::announceIfMoved()
{
    // Leaving before lastAnnounced is updated means a value that moved during suspension is
    // announced at the first look afterwards.
    if (suspended && suspended())
        return;
    const float v = parameter.getValue();
    if (v == lastAnnounced)
        return;
    lastAnnounced = v;
    parameter.sendValueChangedMessageToListeners(v);
}
