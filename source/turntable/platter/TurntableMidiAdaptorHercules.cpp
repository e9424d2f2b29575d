// Platter mode 4: the "DJControl Inpulse T7", whose platter sends a 7-bit coarse counter (controller 9) and
// a 14-bit fine counter (the pitch wheel), both on channel 3, and whose play buttons light up on request.
#include "turntable/deck/Turntable.h"
#include "turntable/platter/TurntableMidiAdaptor.h"

#include <cmath>

namespace
{
constexpr int fineRange = 16383;
// Fine steps in one coarse step.
constexpr int fineStepsPerCoarse = 2109;
constexpr float speedPerFineStep = 0.00047415838f;
constexpr float maxFineSpeed = 24.0f;
constexpr int idleSamples = 4001;
constexpr float idleDecay = 0.75f;
constexpr float stoppedSpeed = 0.001f;

constexpr int playButtonDeck1 = 1, playButtonDeck2 = 5, coarseCounter = 6;
constexpr juce::uint8 fineCounterStatus = 0xe2; // pitch wheel, channel 3
// Far beyond any interval that still gives a speed: an idle platter's count stops here instead of wrapping.
constexpr juce::int32 longestCount = 1 << 30;
} // namespace

void TurntableMidiAdaptor::countSamples(int samples) noexcept
{
    samplesSinceFine = samplesSinceFine >= longestCount - samples ? longestCount : samplesSinceFine + samples;
}

void TurntableMidiAdaptor::playPauseDeck(bool playing, int controllerDeck)
{
    if (t7Output == nullptr)
        return;
    t7Playing = playing;
    if (controllerDeck >= 1 && controllerDeck <= static_cast<int>(pendingPlayState.size()))
        pendingPlayState[static_cast<size_t>(controllerDeck - 1)].store(playing ? 1 : 0);
}

void TurntableMidiAdaptor::process_Hercules_T7(juce::MidiBuffer& midi, int n)
{
    if (n < 1)
        return;
    if (deck != nullptr)
    {
        deck->setMidiScratching(true);
        if (auto* touch = deckParam(Turntable::touchParam); touch != nullptr && touch->getValue() != 1.0f)
            touch->setValue(1.0f);
    }

    int u = 0;
    bool counted = false;
    for (const auto event : midi)
    {
        const auto* data = event.data;
        const int size = event.numBytes;
        const int t = event.samplePosition;

        for (const auto& [button, controllerDeck] :
             { std::pair { playButtonDeck1, 1 }, std::pair { playButtonDeck2, 2 } })
            if (midiMap.matches(button, data, size) && size == 3 && data[2] == 127)
            {
                t7Playing = ! t7Playing.load();
                playPauseDeck(t7Playing.load(), controllerDeck);
            }

        if (midiMap.matches(coarseCounter, data, size) && size == 3)
        {
            const float v = data[2];
            float d = v - lastPlatterValue.load();
            if (d < -100.0f)
                d += 128.0f;
            if (d > 100.0f)
                d -= 128.0f;
            if (std::abs(d) < 10.0f)
                coarseSteps = static_cast<juce::int32>(d);
            countSamples(t - u);
            lastPlatterValue = v;
            u = t;
            counted = true;
        }

        if (size == 3 && data[0] == fineCounterStatus)
        {
            addFineStep(data[1] | (data[2] << 7), u);
            counted = true;
        }
    }

    // The platter has gone quiet: its speed runs down by a quarter per block.
    if (! counted && samplesSinceFine >= idleSamples && rampTarget != 0.0f)
    {
        float speed = idleDecay * rampTarget;
        if (std::abs(speed) < stoppedSpeed)
            speed = 0.0f;
        addEvent(n - 1, speed);
    }
    countSamples(n - u);
}

void TurntableMidiAdaptor::addFineStep(int q, int u) noexcept
{
    const int f = (q - lastFine + fineRange) % fineRange;
    const int c = coarseSteps;
    double x = (c == 0 || std::abs(c) == 1) ? f : (std::abs(c) - 1) * fineStepsPerCoarse + f;
    if (c < 0)
        x = -x;

    // Steps per millisecond squared: the interval in the divisor twice.
    double r = 1.0;
    if (samplesSinceFine >= 1)
    {
        if (samplesSinceFine > sampleRate / 2000.0)
        {
            const double ms = samplesSinceFine * 1000.0 / sampleRate;
            x /= ms;
            x /= ms;
        }
        r = lastFineInterval == 0 ? 1.0 : static_cast<double>(samplesSinceFine) / lastFineInterval;
        lastFineInterval = samplesSinceFine;
        samplesSinceFine = 0;
    }

    const double g = lastCoarseSteps == 0 ? 1.0 : static_cast<double>(c) / lastCoarseSteps;
    auto speed = static_cast<float>(x * static_cast<double>(speedPerFineStep));
    if (g > 1.0)
        speed = static_cast<float>(static_cast<double>(speed) / g);

    // One interval far off the last is taken for a late or early message: the speed before it stands.
    if ((r > 1.2 || r < 0.8) && steadyTiming)
    {
        speed = events.isEmpty() ? rampValue : events.back().speed;
        steadyTiming = false;
    }
    else
        steadyTiming = true;

    if (std::abs(speed) <= maxFineSpeed)
        addEvent(static_cast<float>(u), speed);

    lastCoarseSteps = c;
    coarseSteps = 0;
    lastFine = q;
}
