#pragma once

#include "framework/params/ObjectWithParamArray.h"

// Base of the parameter-bound controls that offer an object's parameters in a pop-up menu, for example
// to pick which parameter a control-panel knob drives.
class ParamLinkableComponent
{
public:
    static constexpr int paramMenuBase = 30000;
    static constexpr int groupColourId = 10006;

    virtual ~ParamLinkableComponent() = default;

    void setParamObject(ObjectWithParamArray* o) noexcept { paramObject = o; }
    ObjectWithParamArray* getParamObject() const noexcept { return paramObject; }

    // One item per parameter (id paramMenuBase + index), the one sharing current's value ticked; a
    // plug-in object's groups become coloured sections.
    juce::PopupMenu getParamMenu(MidiParam* current) const;

protected:
    ObjectWithParamArray* paramObject = nullptr;
};
