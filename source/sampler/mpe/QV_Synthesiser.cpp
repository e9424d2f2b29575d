/*
 * Routes the instrument's note callbacks to voices by play mode: mono restarts voice 0, while poly
 * either hands the note to the slide manager or finds a voice itself. The manager hears of a
 * release before the base class handles it, and the owner gets the wheel position after the base
 * has processed the message.
 */
#include "sampler/mpe/QV_Synthesiser.h"

#include "sampler/mpe/QV_GlideVoice.h"
#include "sampler/mpe/QV_SynthAP.h"

#include <cmath>

namespace
{
// The highest 14-bit wheel value, so 0 to 16383 maps to 0 to 1 and the centre, 8192, gives about
// 0.50003.
constexpr double wheelSteps = 16383.0;
// One wheel step, less what rounding the owner's stored float position can lose.
constexpr double oneWheelStep = (1.0 / wheelSteps) * (1.0 - 1.0e-3);
} // namespace

QV_Synthesiser::QV_Synthesiser(QV_SynthAP* ownerToUse)
    : juce::MPESynthesiser(ownerToUse->getMpeInstrument()), owner(ownerToUse)
{
    setMinimumRenderingSubdivisionSize(minimumSubBlockSize, false);
    releasedVoices.reserve(reservedVoices);
}

// The base class leaves itself registered with the instrument, which outlives it.
QV_Synthesiser::~QV_Synthesiser() { instrument.removeListener(this); }

void QV_Synthesiser::startVoiceForSlide(juce::MPESynthesiserVoice* voice, juce::MPENote note)
{
    if (voice == nullptr)
        return;
    // The lock is re-entrant, so a call made while noteAdded holds it on the same thread does not
    // deadlock.
    const juce::ScopedLock sl(voicesLock);
    startVoice(voice, note);
}

void QV_Synthesiser::noteAdded(juce::MPENote note)
{
    const juce::ScopedLock sl(voicesLock);

    if (! owner->isPolyMode())
    {
        startMonoNote(note);
        return;
    }

    if (owner->getGlideAmount() < 1.0f && handOverToSlideManager(note))
        return;

    if (auto* voice = findFreeVoice(note, true))
        startVoice(voice, note);
}

void QV_Synthesiser::startMonoNote(const juce::MPENote& note)
{
    auto* voice = getVoice(0);
    if (voice == nullptr)
        return;
    const auto pitch = static_cast<float>(note.initialNote);
    // The glide is set before the voice starts and before lastMonoPitch is overwritten: notes 60
    // then 64 pass (60, -1), then (64, 60).
    if (auto* glider = dynamic_cast<QV_GlideVoice*>(voice))
        glider->setMonoGlide(pitch, lastMonoPitch);
    lastMonoPitch = pitch;
    startVoice(voice, note);
}

bool QV_Synthesiser::handOverToSlideManager(const juce::MPENote& note)
{
    if (releasedVoices.capacity() < static_cast<size_t>(voices.size()))
        releasedVoices.reserve(static_cast<size_t>(voices.size()));
    releasedVoices.clear();

    for (int i = 0; i < voices.size(); ++i)
    {
        const auto* voice = voices.getUnchecked(i);
        if (! voice->isPlayingButReleased())
            continue;
        const auto* glider = dynamic_cast<const QV_GlideVoice*>(voice);
        const auto pitch = glider != nullptr ? glider->getCurrentPitch()
                                             : static_cast<float>(voice->getCurrentlyPlayingNote().initialNote);
        releasedVoices.push_back({ i, pitch, true });
    }
    // With no released voice still sounding, noteAdded goes on to find a voice itself.
    if (releasedVoices.empty())
        return false;

    auto& slides = owner->getSlideManager();
    slides.updateActiveVoices(releasedVoices);
    slides.noteOn(note);
    return true;
}

void QV_Synthesiser::noteReleased(juce::MPENote note)
{
    owner->getSlideManager().noteOff(static_cast<int>(note.noteID));
    juce::MPESynthesiser::noteReleased(note);
}

void QV_Synthesiser::handleMidiEvent(const juce::MidiMessage& message)
{
    juce::MPESynthesiser::handleMidiEvent(message);

    if (! message.isPitchWheel())
        return;
    // Outside legacy mode, a wheel move on a member channel bends that channel's notes and is not
    // a global position.
    if (! instrument.isLegacyModeEnabled() && ! instrument.isMasterChannel(message.getChannel()))
        return;

    const double position = message.getPitchWheelValue() / wheelSteps;
    // A repeat of the owner's position differs only by float rounding and is dropped; 8192 to 8193
    // differs by about 0.000061 and passes.
    if (std::abs(position - static_cast<double>(owner->getPitchWheelPosition())) >= oneWheelStep)
        owner->setPitchWheelPosition(static_cast<float>(position));
}
