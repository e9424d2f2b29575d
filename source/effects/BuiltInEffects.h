#pragma once

#include "effects/analysis/AudioVisualAP.h"
#include "effects/analysis/FFTProcessor.h"
#include "effects/convolution/TessarineProcessor.h"
#include "effects/delay/DelayProcessor.h"
#include "effects/distortion/BitCrusherProcessor.h"
#include "effects/dynamics/Compressor.h"
#include "effects/dynamics/EnvFollowerProcessor.h"
#include "effects/dynamics/MultiBandEQ.h"
#include "effects/dynamics/MultibandCompressor.h"
#include "effects/dynamics/Swerlin.h"
#include "effects/eq/GraphicEQProcessor.h"
#include "effects/glitch/GaterProcessor.h"
#include "effects/glitch/GlitchProcessor.h"
#include "effects/reverb/ReverbProcessor.h"
#include "effects/stutter/StutterProcessor.h"
#include "framework/plugin/InternalPlugin.h"

// The built-in effects the factory makes by type number whose own DSP has not landed yet: each one passes
// its audio through unchanged; what the chain relies on (the type number reported as the unique id and
// the display name) is already theirs.
class PassThroughEffect : public InternalPlugin
{
public:
    PassThroughEffect(int typeNumber, const char* displayName);
    ~PassThroughEffect() override;

    const juce::String getName() const override { return name; }
    void prepareToPlay_internal(double, int) override {}
    void processBlock_internal(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::Component* createNativeUI() override { return nullptr; }

private:
    juce::String name;
};

#define VANTOREL_PASS_THROUGH_EFFECT(ClassName, typeNumber, displayName)                                               \
    class ClassName : public PassThroughEffect                                                                         \
    {                                                                                                                  \
    public:                                                                                                            \
        ClassName() : PassThroughEffect(typeNumber, displayName) {}                                                    \
        ~ClassName() override { stopLoadThreads(); }                                                                   \
    };

VANTOREL_PASS_THROUGH_EFFECT(OverdriveProcessor, 18, "Grittel")
VANTOREL_PASS_THROUGH_EFFECT(ZindoraProcessor, 41, "Zindora")

#undef VANTOREL_PASS_THROUGH_EFFECT
