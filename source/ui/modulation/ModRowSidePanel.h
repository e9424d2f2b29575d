#pragma once

#include "ui/modulation/ModRow.h"

// A panel for one of the strip's side slots. The strip asks it to follow the plug-in's lists after every
// rebuild, gives it its narrow width while it is collapsed, and rebuilds when its knob count no longer
// matches the plug-in's meta sources.
class ModRow::SidePanel : public ColorShiftingComponent
{
public:
    SidePanel() = default;
    ~SidePanel() override = default;

    virtual void rebuild() {}
    virtual bool isCollapsed() const { return false; }
    virtual int getNumKnobs() const { return 0; }

private:
    JUCE_DECLARE_NON_COPYABLE(SidePanel)
};
