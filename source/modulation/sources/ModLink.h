#pragma once

#include "framework/params/MidiParam.h"

// One link of a modulation source: the parameter it drives, held weakly so that a destroyed parameter
// leaves a dead link that processing skips, and the depth that scales the source's output.
struct ModLink
{
    juce::WeakReference<MidiParam> param;
    float depth = 0.0f;

    // The linked value object, or null when the parameter is gone.
    ParameterValueObject* getValueObject() const
    {
        auto* p = param.get();
        return p != nullptr ? p->getParam() : nullptr;
    }
};
