#pragma once

#include "ui/effects/dynamics/LimiterControl.h"
#include "ui/effects/dynamics/ParaFreqGraph.h"
#include "ui/meters/AudioLevelIndicator.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/CompactView.h"
#include "ui/toolkit/QV_Slider.h"

#include <memory>

class BalvaneEQAP;

// The panel of "Balvane EQ": the frequency graph over most of it, and a column on the right with "Mix",
// the output meter with "Post Gain" and the output limiter, which an arrow button widens or narrows. The
// band panel floats over the graph from the first selection of a band on. Selection lives in the effect;
// the panel mirrors it into the graph and the band panel. Below 790 x 390 only the graph shows: the
// column and the band panel, placed for the full size, are hidden rather than left past the edges.
// Message thread.
class BalvaneEditor : public ColorShiftingComponent, public juce::ChangeListener, private juce::Timer
{
public:
    // Gives the engine the makers of the BalvaneEQAP's views; ViewHooks::install() calls it.
    static void installMakers();
    class FilterBandControls;
    class FilterSelectorCombo;

    static constexpr int fullWidth = 800, fullHeight = 400;
    static constexpr int miniBelowWidth = 790, miniBelowHeight = 390;
    static constexpr float narrowColumn = 24.0f, wideColumn = 70.0f;

    explicit BalvaneEditor(BalvaneEQAP* p);
    ~BalvaneEditor() override;

    void refreshUI();
    void paint(juce::Graphics&) override {}
    void resized() override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    ParaFreqGraph& getGraph() noexcept { return graph; }
    QV_Slider& getMixSlider() noexcept { return mixSlider; }
    FilterSelectorCombo& getFilterSelect() noexcept { return *filterSelect; }
    LimiterControl& getLimiterControl() noexcept { return limiterControl; }
    FilterBandControls& getBandControls() noexcept { return *bandControls; }
    AudioLevelIndicator& getLevelMeter() noexcept { return levelMeter; }
    juce::TextButton& getPanelToggle() noexcept { return panelToggle; }
    float getPanelWidth() const noexcept { return panelWidth; }
    int getLastFocusedBand() const noexcept { return lastFocusedBand; }
    // One step of the column's animation, as the timer runs it.
    void animationTick() { timerCallback(); }
    bool isAnimating() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override;
    void toggleColumn();

    BalvaneEQAP* processor;
    ParaFreqGraph graph;
    QV_Slider mixSlider;
    int lastFocusedBand = -1;
    float panelWidth = narrowColumn;
    float panelTargetWidth = narrowColumn;
    std::unique_ptr<FilterSelectorCombo> filterSelect;
    LimiterControl limiterControl;
    std::unique_ptr<FilterBandControls> bandControls;
    AudioLevelIndicator levelMeter;
    juce::TextButton panelToggle { "<<" };
    CompactView compactView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BalvaneEditor)
};
