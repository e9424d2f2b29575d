#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class SlideManager;

// What a synthesiser with glides needs of the plug-in that owns it: the play mode, the glide amount, the
// global pitch-wheel position, the MPE instrument the synthesiser listens to, and the slide manager that
// places chord changes.
class QV_SynthAP
{
public:
    virtual ~QV_SynthAP() = default;

    virtual bool isPolyMode() const = 0;
    // Chord changes slide only while this is below 1.
    virtual float getGlideAmount() const = 0;
    // The global pitch-wheel position, 0 to 1.
    virtual float getPitchWheelPosition() const = 0;
    virtual void setPitchWheelPosition(float position) = 0;
    virtual juce::MPEInstrument& getMpeInstrument() = 0;
    virtual SlideManager& getSlideManager() = 0;
};
