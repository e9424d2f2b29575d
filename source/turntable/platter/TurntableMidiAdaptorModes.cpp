// The platter's block on the audio thread: the generic modes, the speed glide and the speed array.
#include "turntable/deck/Turntable.h"
#include "turntable/midi/MidiControllerProfileManager.h"
#include "turntable/platter/TurntableMidiAdaptor.h"

#include "framework/util/FloatComparison.h"

#include <cmath>

namespace
{
// One tick 2 samples after the last at full sensitivity would be 130: above this the tick is noise.
constexpr float maxTickSpeed = 128.0f;
constexpr int tickMultiplierSteps = 10;
constexpr double positionStepSamples = 500.0;

bool isController(const juce::uint8* data, int size) noexcept { return size == 3 && (data[0] & 0xf0) == 0xb0; }
} // namespace

MidiParam* TurntableMidiAdaptor::deckParam(int index) const noexcept
{
    return deck != nullptr ? deck->getParamArray()[index] : nullptr;
}

float TurntableMidiAdaptor::deckValue(int index) const noexcept
{
    const auto* p = deckParam(index);
    return p != nullptr ? p->getParamValue() : 0.0f;
}

bool TurntableMidiAdaptor::isMappedToTouch(const juce::uint8* data, int size, bool full) const noexcept
{
    auto* touch = deckParam(Turntable::touchParam);
    const auto* map = touch != nullptr ? touch->getAudioMap() : nullptr;
    return map != nullptr && map->find(data, size, {}, full, MidiLearnMap::Pass::any) >= 0;
}

void TurntableMidiAdaptor::glideTo(float target) noexcept
{
    if (approximatelyEqual(target, rampTarget))
        return;
    rampTarget = target;
    if (rampLength < 1)
    {
        rampValue = target;
        rampSamplesLeft = 0;
        return;
    }
    rampSamplesLeft = rampLength;
    rampStep = (target - rampValue) / static_cast<float>(rampLength);
}

void TurntableMidiAdaptor::addEvent(double time, float speed) noexcept
{
    if (std::isfinite(speed) && std::isfinite(time))
        events.add({ time, speed, 1.0f });
}

//==== The block ========================================================================================
void TurntableMidiAdaptor::processMidi(juce::MidiBuffer& midi, int numSamples)
{
    numSamples = juce::jmax(0, numSamples);
    if (profileManager != nullptr)
        profileManager->processMidi(midi);

    if (learnForward.load() || learnBack.load())
        processMidiLearn(midi);

    switch (platterMode.load())
    {
        case noPlatter: return;
        case genericVelocity: process_GenericVelocity(midi, numSamples); break;
        case genericPosition: process_GenericPosition(midi, numSamples); break;
        case herculesT7: process_Hercules_T7(midi, numSamples); break;
        default: break;
    }

    if (deckValue(Turntable::touchParam) == 0.0f && events.isEmpty())
    {
        // Untouched, the platter is pulled a share of the way to the motor once per block.
        const float base = deck != nullptr ? deck->getBaseSpeed() : 0.0f;
        addEvent(sampleRate / 1000.0, rampTarget + friction->getValue() * (base - rampTarget));
    }
    buildFreqArray(numSamples);
}

//==== Relative ticks ===================================================================================
void TurntableMidiAdaptor::setTick(bool forwardTick) noexcept
{
    forward = forwardTick;
    // A jog sends dozens of ticks per block: only a change of direction is worth telling the host.
    const auto show = [this](int index, float value) {
        if (auto* p = deckParam(index); p != nullptr && p->getValue() != value)
            p->updateValue(value, true, 0.0);
    };
    show(Turntable::tickForwardParam, forwardTick ? 1.0f : 0.0f);
    show(Turntable::tickBackParam, forwardTick ? 0.0f : 1.0f);
}

// The tick's multiplier (0: no tick) and direction.
int TurntableMidiAdaptor::matchTick(const juce::uint8* data, int size, bool& forwardTick) const noexcept
{
    auto* forwardParam = deckParam(Turntable::tickForwardParam);
    auto* backParam = deckParam(Turntable::tickBackParam);
    const auto* forwardMap = forwardParam != nullptr ? forwardParam->getAudioMap() : nullptr;
    const auto* backMap = backParam != nullptr ? backParam->getAudioMap() : nullptr;

    if (forwardMap != nullptr && forwardMap->find(data, size, {}, true, MidiLearnMap::Pass::any) >= 0)
    {
        forwardTick = true;
        return 1;
    }
    if (backMap != nullptr && backMap->find(data, size, {}, true, MidiLearnMap::Pass::any) >= 0)
    {
        forwardTick = false;
        return 1;
    }
    if (! isController(data, size))
        return 0;

    // A controller that sends how far it turned: w + k forward (or w - k back) is k + 1 ticks.
    const auto offsetFrom = [data](const MidiLearnMap* map) -> int {
        if (map == nullptr || map->isEmpty())
            return -1000;
        const auto& first = map->getEntry(0).message;
        const auto* raw = first.getRawData();
        if (! isController(raw, first.getRawDataSize()) || raw[0] != data[0] || raw[1] != data[1])
            return -1000;
        return static_cast<int>(data[2]) - static_cast<int>(raw[2]);
    };
    const int forwardOffset = offsetFrom(forwardMap);
    if (forwardOffset >= 0 && forwardOffset < tickMultiplierSteps)
    {
        forwardTick = true;
        return forwardOffset + 1;
    }
    const int backOffset = offsetFrom(backMap);
    if (backOffset <= 0 && backOffset > -tickMultiplierSteps)
    {
        forwardTick = false;
        return 1 - backOffset;
    }
    return 0;
}

void TurntableMidiAdaptor::process_GenericVelocity(juce::MidiBuffer& midi, int n)
{
    const bool scratching = deck != nullptr && deck->isMidiScratching();

    // Held still: no tick for 50 ms stops the platter.
    if (midi.isEmpty() && lastEventTime <= -sampleRate / 20.0 && scratching && deckValue(Turntable::touchParam) != 0.0f
        && rampTarget != 0.0f)
    {
        glideTo(0.0f);
        addEvent(static_cast<double>(n / 2), 0.0f);
    }

    // Let go near the motor's speed: the deck is back on its motor.
    if (scratching && deckValue(Turntable::touchParam) == 0.0f && deck->isPlayingNearBaseSpeed())
        deck->setMidiScratching(false);

    for (const auto event : midi)
    {
        const auto* data = event.data;
        const int size = event.numBytes;
        const double t = event.samplePosition;

        // A touch controller is matched by its number alone, like a touch note: its release (value 0) is
        // not the message it was learnt from.
        if (isMappedToTouch(data, size, ! isController(data, size)))
        {
            const auto kind = data[0] & 0xf0;
            const bool pressed = size == 3 && ((kind == 0xb0 && data[2] > 0) || (kind == 0x90 && data[2] > 0));
            if (auto* touch = deckParam(Turntable::touchParam))
                touch->setValue(pressed ? 1.0f : 0.0f);
            if (pressed && deck != nullptr)
                deck->setMidiScratching(true);
            continue;
        }

        bool forwardTick = true;
        const int multiplier = matchTick(data, size, forwardTick);
        if (multiplier == 0)
            continue;
        setTick(forwardTick);

        if (t <= lastEventTime)
            continue; // two ticks on one sample: no speed to tell
        const float s = (10.0f + 250.0f * sensitivity->getValue()) / static_cast<float>(t - lastEventTime);
        if (std::abs(s) > maxTickSpeed)
            continue;
        const float speed = (forwardTick ? s : -s) * static_cast<float>(multiplier);
        addEvent(t, speed);
        lastEventTime = t;
        glideTo(speed);
    }

    // Relative to the next block from here on; counted at the end, so that a block of another length does
    // not change the interval of the next tick.
    lastEventTime -= n;
}

//==== A position counter ===============================================================================
void TurntableMidiAdaptor::process_GenericPosition(juce::MidiBuffer& midi, int n)
{
    if (deck != nullptr)
        deck->setMidiScratching(true);

    double previousStep = 0.0;
    bool stepped = false;
    for (const auto event : midi)
    {
        const auto* data = event.data;
        const int size = event.numBytes;
        if (! isMappedToTouch(data, size, false))
            continue;

        const auto kind = data[0] & 0xf0;
        const int v = size == 3 && (kind == 0xb0 || kind == 0x90 || kind == 0x80) ? data[2] : 0;
        const int p = static_cast<int>(lastPlatterValue.load()) & 127;
        lastPlatterValue = static_cast<float>(v);

        int direction = 0;
        if (v == (p + 1) % 128)
            direction = 1;
        else if (v == (p + 127) % 128)
            direction = -1;
        if (direction == 0)
            continue;

        const double t = event.samplePosition;
        const double elapsed = t - previousStep + static_cast<double>(positionCarry);
        positionCarry = 0.0f;
        previousStep = t;
        stepped = true;
        // Two steps on one sample tell no speed.
        if (elapsed < 1.0)
            continue;
        const auto speed = static_cast<float>(direction * std::abs(positionStepSamples / elapsed));
        addEvent(t, speed);
        lastEventTime = t;
        glideTo(speed);
    }
    positionCarry += static_cast<float>(n - (stepped ? previousStep : 0.0));
}

//==== The speed array ==================================================================================
void TurntableMidiAdaptor::buildFreqArray(int numSamples)
{
    const int n = juce::jmax(0, numSamples);
    if (filterPending.load())
        if (const juce::SpinLock::ScopedTryLockType sl(filterLock); sl.isLocked() && filterPending.exchange(false))
            controlFilter.retuneLowPass(sampleRate, pendingCutoff, pendingQ);

    // Emptied first: shrinking a juce::Array frees storage, which a shorter block must not do.
    freqArray.clearQuick();
    freqArray.resize(n);
    auto* speeds = freqArray.getRawDataPointer();
    for (int j = 0; j < n; ++j)
    {
        if (! events.isEmpty() && events.front().time <= j)
            glideTo(events.takeFront().speed);

        float speed = rampTarget;
        if (rampSamplesLeft > 0)
        {
            --rampSamplesLeft;
            speed = rampSamplesLeft == 0 ? rampTarget : rampValue + rampStep;
            rampValue = speed;
        }
        speeds[j] = speed;
    }
    if (useControl.load())
        controlFilter.process(speeds, n);

    const float base = deck != nullptr ? deck->getBaseSpeed() : 0.0f;
    juce::FloatVectorOperations::add(speeds, -base, n);
    events.shiftTimes(-static_cast<double>(n));
}

//==== A test source ====================================================================================
void TurntableMidiAdaptor::buildTestSignal(int numSamples)
{
    static double clockMs = 0.0;
    if (auto* touch = deckParam(Turntable::touchParam))
        touch->setValue(1.0f);
    const double msPerSample = sampleRate > 0.0 ? 1000.0 / sampleRate : 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        if (i % 20 == 0)
            addEvent(i, static_cast<float>(std::sin(juce::MathConstants<double>::twoPi * clockMs / 100.0)));
        clockMs += msPerSample;
    }
    lastEventTime = numSamples * 0.5;
}
