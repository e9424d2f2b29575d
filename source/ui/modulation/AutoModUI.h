#pragma once

#include "modulation/sources/AutoMod.h"
#include "ui/toolkit/ColorShiftingComponent.h"

// The base of every typed source editor: it keeps its source alive for as long as a strip container hosts
// it, so that an editor never paints a source that was removed under it.
class AutoModUI : public ColorShiftingComponent
{
public:
    explicit AutoModUI(AutoMod::Ptr source) : mod(std::move(source)) {}

    AutoMod* getMod() const noexcept { return mod.get(); }

protected:
    AutoMod::Ptr mod;

private:
    JUCE_DECLARE_NON_COPYABLE(AutoModUI)
};
