#pragma once

#include "ui/effects/filters/FilterGraph.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QV_Slider.h"

#include <memory>

class SwerlinProcessor;

// The swept filter's panel: the response graph filling most of it, the four filter-slot knobs on its left
// (their names follow the character), a vertical "Mix" on its right, and a "sync" button that the editor
// window puts in its toolbar. Below 700 x 400 only the graph shows. Message thread.
class SwerlinUI : public ColorShiftingComponent, public juce::ChangeListener, public juce::AsyncUpdater
{
public:
    // Gives the engine the makers of the SwerlinProcessor's views; ViewHooks::install() calls it.
    static void installMakers();
    static constexpr int fullWidth = 720, fullHeight = 400;
    static constexpr int miniBelowWidth = 700, miniBelowHeight = 400;

    explicit SwerlinUI(SwerlinProcessor* p);
    ~SwerlinUI() override;

    void paint(juce::Graphics&) override {}
    void resized() override;
    void resized_mini();
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void handleAsyncUpdate() override;

    FilterGraph& getGraph() noexcept { return *graph; }
    juce::TextButton& getSyncButton() noexcept { return syncButton; }
    QV_Slider* getControl(int index) const noexcept { return controls[index]; }
    int getNumControls() const noexcept { return controls.size(); }

private:
    SwerlinProcessor* processor;
    std::unique_ptr<FilterGraph> graph;
    juce::TextButton syncButton { "sync" };
    juce::OwnedArray<QV_Slider> controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SwerlinUI)
};
