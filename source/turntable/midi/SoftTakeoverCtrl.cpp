/*
 * Judges each value against the target's last accepted value and the time it was accepted. Only
 * targets passed to enable are judged.
 */
#include "turntable/midi/SoftTakeoverCtrl.h"

#include <cmath>

SoftTakeoverCtrl::SoftTakeoverEntry* SoftTakeoverCtrl::find(const juce::String& target) noexcept
{
    for (auto& e : entries)
        if (e.target == target)
            return &e;
    return nullptr;
}

void SoftTakeoverCtrl::enable(const juce::String& target)
{
    if (find(target) == nullptr)
        entries.add({ target });
}

bool SoftTakeoverCtrl::ignore(const juce::String& target, double value)
{
    return ignore(target, value, juce::Time::getMillisecondCounterHiRes() * 0.001);
}

bool SoftTakeoverCtrl::ignore(const juce::String& target, double value, double nowSeconds)
{
    auto* e = find(target);
    if (e == nullptr)
        return false;

    // With the last value 0.50 and the default threshold of about 0.023, 0.60 is held back after
    // 0.2 s but passes after 0.01 s, and 0.51 passes at either time. Holding back leaves the entry
    // unchanged, so waiting longer does not release the control.
    if (e->lastTime >= 0.0 && std::abs(value - e->lastValue) > e->threshold && nowSeconds - e->lastTime >= pauseSeconds)
        return true;

    e->lastTime = nowSeconds;
    e->lastValue = value;
    return false;
}
