// Learning the controller's tick messages: the audio thread finds the candidate, the message thread maps it.
#include "turntable/deck/Turntable.h"
#include "turntable/platter/TurntableMidiAdaptor.h"

#include "framework/util/SharedHelpers.h"

void TurntableMidiAdaptor::startTickLearning(bool forwardTick)
{
    // Stored before the flags: the audio thread tests a flag first, so once it sees learning armed
    // it measures the timeout from this start and not from an older one.
    learnStartTime = static_cast<juce::int64>(juce::Time::getMillisecondCounter());
    learnBack = ! forwardTick;
    learnForward = forwardTick;
    updateTimer();
}

void TurntableMidiAdaptor::processMidiLearn(juce::MidiBuffer& midi)
{
    const bool learningForward = learnForward.load();
    if (! learningForward && ! learnBack.load())
        return;

    const auto now = static_cast<juce::int64>(juce::Time::getMillisecondCounter());
    // Worked out here but acted on after the loop, so a fitting message in the block that passes
    // the limit still wins.
    const bool timedOut = now - learnStartTime.load() > learnTimeoutMs;

    for (const auto event : midi)
    {
        const auto* data = event.data;
        // A control change already mapped to touch is passed over whatever its value, so resting a
        // hand on the platter is not learnt as a tick.
        if (event.numBytes != 3 || (data[0] & 0xf0) != 0xb0 || isMappedToTouch(data, event.numBytes, false))
            continue;

        const int v = data[2];
        int mapped = -1;
        // The value is reduced to the smallest step of its range, because matchTick counts larger
        // steps from the learnt one: with 65 learnt, a 67 is 2 further on and makes three ticks.
        if (learningForward)
            mapped = (v >= 65 && v <= 75) ? 65 : (v <= 10 ? 1 : -1);
        else
            mapped = (v >= 53 && v <= 63) ? 63 : (v >= 117 ? 127 : -1);
        if (mapped < 0)
            continue;

        postLearn(false, learningForward, (data[0] & 0x0f) + 1, data[1], mapped);
        return;
    }

    if (timedOut)
        postLearn(true, learningForward, 1, 0, 0);
}

void TurntableMidiAdaptor::postLearn(bool timedOut, bool forwardTick, int channel, int controller, int value) noexcept
{
    // Claiming the slot from empty keeps commitLearn off the plain fields until ready is stored.
    // The learn flags drop after that, so a lost try leaves learning armed for the next block.
    int expected = LearnSlot::empty;
    if (! learnSlot.state.compare_exchange_strong(expected, LearnSlot::writing))
        return; // the last result still waits for the message thread: this block's try is lost
    learnSlot.timedOut = timedOut;
    learnSlot.forwardTick = forwardTick;
    learnSlot.channel = channel;
    learnSlot.controller = controller;
    learnSlot.value = value;
    learnSlot.state.store(LearnSlot::ready);
    learnForward = false;
    learnBack = false;
}

void TurntableMidiAdaptor::commitLearn()
{
    if (learnSlot.state.load() != LearnSlot::ready)
        return;
    const bool timedOut = learnSlot.timedOut;
    const bool forwardTick = learnSlot.forwardTick;
    const auto message = juce::MidiMessage::controllerEvent(learnSlot.channel, learnSlot.controller, learnSlot.value);
    // Freed once everything is copied out and before a window is shown, so the audio thread can
    // post again meanwhile.
    learnSlot.state.store(LearnSlot::empty);

    if (timedOut)
    {
        displayMessageWindow(noMessagesText);
        return;
    }
    auto* tick = deckParam(forwardTick ? Turntable::tickForwardParam : Turntable::tickBackParam);
    if (tick == nullptr)
        return;
    // matchTick takes its reference value from the map's first entry, so the old entries go before
    // the new message is added.
    tick->clearMap();
    MidiMessageParsed parsed(message, juce::String());
    tick->mapMidiCommand(parsed);
    displayMessageWindow(mappedText + message.getDescription());
}
