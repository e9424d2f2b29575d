// The sample player chain's panels: views, so they are made here rather than in the engine.
#include "sampler/player/SamplePlayer.h"
#include "sampler/player/SamplePlayerEffectsHost.h"
#include "ui/toolkit/ADSR_ControlUI.h"

juce::Component* SamplePlayerEffectsHost::createCustomControl(int n)
{
    // The transport panel is the player's own screen; the others come with the sampler screens.
    switch (n)
    {
        case 1: return sampler->createNativeUI();
        case 7: return new ADSR_ControlUI(&sampler->getEnvelope());
        default: return nullptr;
    }
}
