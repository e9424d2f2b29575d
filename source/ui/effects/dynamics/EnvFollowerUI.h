#pragma once

#include "ui/effects/dynamics/EnvGraph.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"

class EnvFollowerProcessor;

// The envelope follower's panel: its history graph over the upper half and one knob per parameter in a
// row across the lower half. Message thread.
class EnvFollowerUI : public ColorShiftingComponent
{
public:
    // Gives the engine the makers of the EnvFollowerProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    static constexpr int naturalWidth = 400, naturalHeight = 200;

    explicit EnvFollowerUI(EnvFollowerProcessor* p);
    ~EnvFollowerUI() override;

    void resized() override;

    EnvGraph& getGraph() noexcept { return graph; }
    QV_Slider* getControl(int index) const noexcept { return controls[index]; }
    int getNumControls() const noexcept { return controls.size(); }

private:
    EnvFollowerProcessor* processor;
    juce::OwnedArray<QV_Slider> controls;
    EnvGraph graph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EnvFollowerUI)
};
