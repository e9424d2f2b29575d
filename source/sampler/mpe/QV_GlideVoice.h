#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A voice that can glide: from the previous mono note to a new one, or, in a chord change, from the pitch
// it is sounding to the note it is moved to. The glide's curve and timing are the voice's own.
class QV_GlideVoice : public juce::MPESynthesiserVoice
{
public:
    // A previousPitch of -1 means there was no earlier note to glide from.
    virtual void setMonoGlide(float targetPitch, float previousPitch) = 0;
    virtual void setSlideTarget(float startPitch, float targetPitch) = 0;

    // The pitch sounding now, in semitones: the playing note plus the offset the voice has glided by.
    float getCurrentPitch() const noexcept
    {
        return static_cast<float>(getCurrentlyPlayingNote().initialNote) + pitchOffset;
    }

protected:
    float pitchOffset = 0.0f;
};
