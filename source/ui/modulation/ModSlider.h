#pragma once

#include "modulation/sources/AutoMod.h"
#include "ui/toolkit/SyncRepaintProxy.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The depth slider of a link, -100 to 100 %, with the source's live output drawn as a bipolar bar on both
// sides of the track. Message thread.
class ModSlider : public juce::Slider, public SyncRepaintProxy
{
public:
    explicit ModSlider(AutoMod::Ptr source);
    ~ModSlider() override;

    AutoMod* getSource() const noexcept { return source.get(); }
    // The newest value the source reported to its display, 0 when it has reported none.
    float getLevel() const;

    void paint(juce::Graphics& g) override;

protected:
    void describeFrame(FrameSignature& frame) override;

private:
    AutoMod::Ptr source;

    JUCE_DECLARE_NON_COPYABLE(ModSlider)
};
