#pragma once

#include "ui/meters/AudioLevelIndicator.h"

class VinylAdaptor;

// The vinyl input's level meter, with the timecode gate ("Cutoff") marked on its -80 to 0 dB scale: the
// zone below the gate is shaded and a line crosses the meter at it. Message thread.
class VinylInAudioLevel : public AudioLevelIndicator
{
public:
    static constexpr float scaleBottomDb = -80.0f;
    // The deepest tone of the gate's shade.
    static constexpr juce::uint32 gateShadeColour = 0xff10161c;

    using AudioLevelIndicator::AudioLevelIndicator;

    void paint(juce::Graphics& g) override;

    // The gate's height from the top, in pixels, for a cut-off in dB.
    static float gateY(float cutoffDb, float height) noexcept;

    VinylAdaptor* adaptor = nullptr; // not owned
};
