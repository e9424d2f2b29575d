/*
 * Drives parameters from a controller's MIDI through the active profile and queues messages back
 * for its lights. loadProfile parses and prepares a profile without the lock, swaps it in under
 * profileLock and then queues its init sequence. processMidi finds the control for each message,
 * computes a value from 0 to 127 and hands it to dispatch, which sets the parameter and calls
 * sendOutput. Output waits in outQueue until deliverPendingOutput passes it to the sink. Paths
 * that may run on the audio thread only try the lock and drop their work when it is taken.
 */
#include "turntable/midi/MidiControllerProfileManager.h"

#include "framework/params/MidiParam.h"

#include <cmath>

namespace
{
constexpr float maxControlValue = 127.0f;
// A sixteenth, so 16 fine ticks move the value by one.
constexpr float rot64FineStep = 0.0625f;

float holdInRange(float v) noexcept { return juce::jlimit(0.0f, maxControlValue, v); }

// The value a control computes from an incoming 0..127 value and its target's previous one.
float readControlValue(const MidiProfileEntry& c, float previous, int incoming) noexcept
{
    // Inversion comes before the modes, so they all read the mirrored value: 100 becomes 27.
    const float v = c.has(MidiProfileEntry::invert) ? maxControlValue - static_cast<float>(incoming)
                                                    : static_cast<float>(incoming);
    // The first mode found wins: selectKnob has an effect only when hercJog, rot64 and diff are
    // all unset.
    float r;
    if (c.has(MidiProfileEntry::hercJog))
        r = v == 1.0f ? previous + 1.0f : (v >= 127.0f ? previous - 1.0f : previous);
    else if (c.has(MidiProfileEntry::rot64))
    {
        // One tick either side of the centre is a fine step; further out each tick counts one less, and
        // the centre itself counts as one up (as these encoders send it).
        const float d = v - 64.0f;
        // From the centre at 64: 65 adds 0.0625, 67 adds 2, 61 takes away 2, and 64 itself adds 1.
        const float step = (d == 1.0f || d == -1.0f) ? d * rot64FineStep : (d > 0.0f ? d - 1.0f : d + 1.0f);
        r = holdInRange(previous + step);
    }
    else if (c.has(MidiProfileEntry::diff))
        r = previous + (v >= 64.0f ? v - 128.0f : v);
    else
        r = (c.has(MidiProfileEntry::selectKnob) && v >= 64.0f) ? v - 128.0f : v;
    // Relative modes can step past an end. Holding the sum there lets the first step back take
    // effect at once: in diff mode, 127 means one down.
    return holdInRange(r);
}
} // namespace

MidiControllerProfileManager::MidiControllerProfileManager() = default;

MidiControllerProfileManager::~MidiControllerProfileManager() { stopTimer(); }

void MidiControllerProfileManager::setOutput(MidiOutSink* sink)
{
    // Stored before the timer starts, so the first delivery already finds the sink. The sink is
    // not owned.
    output.store(sink);
    if (sink != nullptr)
    {
        startTimer(deliveryIntervalMs);
        return;
    }
    stopTimer();
    // Messages meant for the old sink must not reach one that is set later.
    outQueue.discardAll();
}

//==== Loading =========================================================================================
bool MidiControllerProfileManager::loadProfile(const juce::String& nameOrPath)
{
    // A listed profile name comes before a path. Anything else is made absolute, because
    // parseProfileXml refuses relative paths.
    auto path = getProfilePath(nameOrPath);
    if (path.isEmpty())
    {
        const auto file = juce::File::isAbsolutePath(nameOrPath)
                              ? juce::File(nameOrPath)
                              : juce::File::getCurrentWorkingDirectory().getChildFile(nameOrPath);
        if (nameOrPath.isEmpty() || ! file.existsAsFile())
            return false;
        path = file.getFullPathName();
    }

    auto next = parseProfileXml(path);
    // Nothing has been replaced yet, so a failed load leaves the active profile running.
    if (next == nullptr)
        return false;

    // The order matters: once swapped in, the profile may be used by processMidi, so its slots
    // must exist by then. The init sequence comes last because it is read from the active profile.
    next->prepare();
    replaceProfile(std::move(next));
    sendInitSequence();
    return true;
}

void MidiControllerProfileManager::unloadProfile() { replaceProfile(nullptr); }

void MidiControllerProfileManager::replaceProfile(std::unique_ptr<MidiControllerProfile> next)
{
    {
        const juce::ScopedLock sl(profileLock);
        std::swap(activeProfile, next);
    }
    // The replaced profile (now in next) is deleted here, outside the lock and off the audio thread.
}

juce::String MidiControllerProfileManager::getActiveProfileName() const
{
    const juce::ScopedLock sl(profileLock);
    return activeProfile != nullptr ? activeProfile->name : juce::String();
}

bool MidiControllerProfileManager::hasActiveProfile() const
{
    const juce::ScopedLock sl(profileLock);
    return activeProfile != nullptr;
}

void MidiControllerProfileManager::sendInitSequence()
{
    const juce::ScopedLock sl(profileLock);
    if (activeProfile != nullptr)
        queueInitSequence(*activeProfile);
}

void MidiControllerProfileManager::queueInitSequence(const MidiControllerProfile& profile)
{
    // Without a sink the sequence is skipped, not kept for later. Set the output before loading,
    // or call sendInitSequence afterwards.
    if (output.load() != nullptr)
        outQueue.pushBlock(profile.initSequence.begin(), profile.initSequence.size());
}

void MidiControllerProfileManager::deliverPendingOutput() { outQueue.deliverTo(output.load()); }

//==== Audio thread ====================================================================================
void MidiControllerProfileManager::processMidi(const juce::MidiBuffer& midi)
{
    // Waiting here could stall the audio, so a block that meets a profile swap loses its
    // controller input instead.
    const juce::ScopedTryLock tl(profileLock);
    if (! tl.isLocked())
        return;

    auto* profile = activeProfile.get();
    const auto* list = parameters.load();
    if (profile == nullptr || list == nullptr)
        return;

    for (const auto event : midi)
        processMessage(*profile, *list, event.data, event.numBytes);
}

void MidiControllerProfileManager::processMessage(MidiControllerProfile& profile, const ParamList& list,
                                                  const juce::uint8* data, int size)
{
    if (size < 1)
        return;

    auto status = data[0];
    const auto number = size > 1 ? data[1] : juce::uint8 { 0 };
    int value = 0;
    const auto kind = status & 0xf0;
    // Only control changes and note-ons carry a value; other kinds, note-offs included, count as 0
    // whatever their data says. A note-on with velocity 0 becomes a note-off on the same channel:
    // 0x91 turns into 0x81, which is then matched against the profile.
    if (status < 0xf0 && size > 2)
    {
        if (kind == 0xb0)
            value = data[2];
        else if (kind == 0x90)
        {
            value = data[2];
            if (value == 0)
                status = static_cast<juce::uint8>(0x80 | (status & 0x0f));
        }
    }

    // Shift is tested before the controls, so the shift button's message never drives a parameter.
    // The release arrives with value 0 and ends the shift layer.
    if (profile.isShiftMessage(status, number))
    {
        profile.shiftActive = value != 0;
        return;
    }

    const auto* control = profile.findControl(status, number);
    if (control == nullptr)
        return;

    const float r = readControlValue(*control, profile.getRememberedValue(control->targetSlot), value);
    // Stored before soft takeover can stop the message, so the remembered value follows the
    // control even while the parameter does not, and relative steps keep adding up.
    profile.setRememberedValue(control->targetSlot, r);

    if (control->has(MidiProfileEntry::softTakeover)
        && profile.softTakeover.ignore(control->target, static_cast<double>(r) / 127.0))
        return;

    dispatch(profile, list, *control, r);
}

void MidiControllerProfileManager::dispatchToParam(const MidiProfileEntry& control, float value)
{
    // This path goes straight to dispatch: it neither updates the remembered value nor asks soft
    // takeover.
    const juce::ScopedTryLock tl(profileLock);
    const auto* list = parameters.load();
    if (tl.isLocked() && activeProfile != nullptr && list != nullptr)
        dispatch(*activeProfile, *list, control, value);
}

void MidiControllerProfileManager::dispatch(MidiControllerProfile& profile, const ParamList& list,
                                            const MidiProfileEntry& control, float r)
{
    auto* param = findParamByName(list, control.target);
    if (param == nullptr || param->getParam() == nullptr || ! std::isfinite(r))
        return;

    if (control.has(MidiProfileEntry::toggleSwitch))
    {
        // The release, with value 0, is ignored. Otherwise letting go of the button would flip the
        // parameter back.
        if (r <= 0.0f)
            return;
        const float flipped = param->getParamValue() > 0.0f ? 0.0f : 1.0f;
        param->setParamValue(flipped);
        sendOutput(profile, control.target, static_cast<double>(flipped));
    }
    else if (control.has(MidiProfileEntry::button))
    {
        const float pressed = r > 0.0f ? 1.0f : 0.0f;
        param->setParamValue(pressed);
        sendOutput(profile, control.target, static_cast<double>(pressed));
    }
    else
    {
        const auto& range = param->getCurrentRange(); // not copied: a range's copy may allocate
        const float low = range.start, high = range.end;
        // Linear from start to end: with a range of -12 to 12, r = 127 gives 12 and r = 63.5 gives
        // 0. The limit also covers values from dispatchToParam, which are not held to 0 to 127.
        const float plain = juce::jlimit(low, high, low + (high - low) * r / maxControlValue);
        param->setParamValue(plain);
        sendOutput(profile, control.target, static_cast<double>(r) / 127.0);
    }
}

void MidiControllerProfileManager::sendOutputForParam(const juce::String& target, double value)
{
    const juce::ScopedTryLock tl(profileLock);
    if (tl.isLocked() && activeProfile != nullptr)
        sendOutput(*activeProfile, target, value);
}

void MidiControllerProfileManager::sendOutput(MidiControllerProfile& profile, const juce::String& target, double value)
{
    if (output.load() == nullptr || ! std::isfinite(value))
        return;
    auto* out = profile.findOutput(target);
    if (out == nullptr)
        return;

    // lastValueSent starts at -1, a whole unit or more from any value held here, so it cannot pass
    // for an earlier one.
    const double x = juce::jlimit(0.0, 1.0, value);
    if (std::abs(x - out->lastValueSent) < outputResolution)
        return;
    // Noted before the thresholds are tested, so a value that sends nothing still becomes the
    // reference for the next comparison.
    out->lastValueSent = x;

    // With the default thresholds 0.6 sends the on byte and 0.005 the off byte, while 0.3 sends
    // nothing and the light stays as it was. If the thresholds overlap, on wins.
    juce::uint8 byte2;
    if (out->continuous)
        // Cut to a whole step, after allowing for the rounding of a value that came as step / 127.
        byte2 = static_cast<juce::uint8>(juce::jmin(127, static_cast<int>(x * 127.0 + 1.0e-9)));
    else if (x >= out->onThreshold)
        byte2 = out->on;
    else if (x <= out->offThreshold)
        byte2 = out->off;
    else
        return;

    outQueue.push({ out->status, out->midino, byte2 });
}

float MidiControllerProfileManager::getPrevValue(const juce::String& target) const
{
    const juce::ScopedTryLock tl(profileLock);
    if (! tl.isLocked() || activeProfile == nullptr)
        return 0.0f;
    // An unknown target has slot -1, which reads as 0. A busy lock gives 0 as well, so 0 does not
    // prove that the value is zero.
    return activeProfile->getRememberedValue(activeProfile->findTargetSlot(target));
}

void MidiControllerProfileManager::setPrevValue(const juce::String& target, float value)
{
    const juce::ScopedTryLock tl(profileLock);
    // A NaN or infinity would stay in the slot and spoil later relative steps. A target without a
    // slot is ignored by setRememberedValue.
    if (tl.isLocked() && activeProfile != nullptr && std::isfinite(value))
        activeProfile->setRememberedValue(activeProfile->findTargetSlot(target), value);
}

// The name must match exactly; null entries are skipped, and the first of several equal names
// wins.
MidiParam* MidiControllerProfileManager::findParamByName(const ParamList& list, const juce::String& name)
{
    for (auto* p : list)
        if (p != nullptr && p->getHostName() == name)
            return p;
    return nullptr;
}
